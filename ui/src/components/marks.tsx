// Brand marks of the platforms, the product logo and the wordmark.
import { useId } from 'react';
import { dragRegion } from '../bridge';
import type { BrandKey } from './format';

// Simple glyphs on a 24 x 24 view box, drawn in the current colour.
const GLYPHS: Record<BrandKey, string> = {
  steam:
    'M12 2a10 10 0 0 0-9.95 9.1l5.35 2.2a2.8 2.8 0 0 1 1.7-.5l2.4-3.5v-.05a3.8 3.8 0 1 1 3.8 3.8h-.1l-3.4 2.45a2.85 2.85 0 0 1-5.65.55L2.3 14.6A10 10 0 1 0 12 2zm3.3 4.7a2.55 2.55 0 1 0 0 5.1 2.55 2.55 0 0 0 0-5.1zM9.1 14.1a1.7 1.7 0 0 0-.6.1l1.25.5a1.25 1.25 0 1 1-.95 2.3l-1.2-.5a1.7 1.7 0 1 0 1.5-2.4z',
  psn:
    'M9.2 3v16.4l3.6 1.1V6.8c0-.7.3-1.1.8-.95.6.17.7.75.7 1.45v5.4c2.2 1.05 4 0 4-2.8 0-2.9-1-4.2-4-5.2A38 38 0 0 0 9.2 3zm4.5 15.2 5.8-2.1c.7-.25.8-.6.25-.8-.55-.2-1.5-.15-2.2.1l-3.85 1.35v-2.2l.2-.07s1.1-.4 2.65-.57c1.55-.17 3.45 0 4.9.57 1.65.52 1.85 1.3 1.42 1.85-.42.55-1.47.95-1.47.95l-7.7 2.77zM2.9 17.9c-1.7-.48-2-1.5-1.2-2.1.72-.53 1.96-.93 1.96-.93l5.1-1.82v2.08L5.1 16.4c-.65.24-.75.57-.2.75.55.18 1.53.13 2.2-.1l1.65-.6v1.87l-.33.06c-1.65.27-3.4.16-5.5-.48z',
  epic:
    'M5 2h14a1.5 1.5 0 0 1 1.5 1.5v14.2a1 1 0 0 1-.6.92L12 22l-7.9-3.38a1 1 0 0 1-.6-.92V3.5A1.5 1.5 0 0 1 5 2zm2.2 4v10h4.6v-1.7H9v-2.5h2.6v-1.6H9V7.7h2.8V6H7.2zm6.2 0v10h1.8V6h-1.8z',
  discord:
    'M19.3 5.4A16.6 16.6 0 0 0 15.2 4l-.5 1a15.4 15.4 0 0 0-5.4 0l-.5-1a16.5 16.5 0 0 0-4.1 1.4C2 9.3 1.3 13.2 1.6 17a16.7 16.7 0 0 0 5 2.5l1.1-1.7a10.7 10.7 0 0 1-1.7-.8l.4-.3a11.9 11.9 0 0 0 11.2 0l.4.3c-.55.32-1.12.6-1.7.8l1.1 1.7a16.6 16.6 0 0 0 5-2.5c.4-4.4-.7-8.3-3.1-11.6zM8.7 14.7c-1 0-1.8-.9-1.8-2s.8-2 1.8-2 1.8.9 1.8 2-.8 2-1.8 2zm6.6 0c-1 0-1.8-.9-1.8-2s.8-2 1.8-2 1.8.9 1.8 2-.8 2-1.8 2z',
};

export const PLATFORM_TILES: Record<BrandKey, { background: string; accent: string; name: string }> = {
  steam: { background: 'linear-gradient(145deg, #1b2838 0%, #2a475e 100%)', accent: '#66c0f4', name: 'Steam' },
  psn: { background: 'linear-gradient(145deg, #0050a8 0%, #0070d1 100%)', accent: '#3d8fe0', name: 'PlayStation' },
  epic: { background: 'linear-gradient(145deg, #202020 0%, #3a3a3a 100%)', accent: '#e8e8e8', name: 'Epic Games' },
  discord: { background: 'linear-gradient(145deg, #4752c4 0%, #5865f2 100%)', accent: '#5865f2', name: 'Discord' },
};

function Glyph({ platform, size, title }: { platform: BrandKey; size: number; title?: string }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="currentColor"
      role={title ? 'img' : undefined}
      aria-hidden={title ? undefined : true}
      aria-label={title}
    >
      <path d={GLYPHS[platform]} fillRule="evenodd" />
    </svg>
  );
}

export function PlatformMark({ platform, size = 16, variant = 'mark', title }: { platform: BrandKey; size?: number; variant?: 'mark' | 'tile'; title?: string }) {
  if (variant === 'mark') return <Glyph platform={platform} size={size} title={title} />;
  const tile = PLATFORM_TILES[platform];
  return (
    <span
      className="platform-tile"
      role={title ? 'img' : undefined}
      aria-label={title}
      aria-hidden={title ? undefined : true}
      style={{
        width: size,
        height: size,
        borderRadius: Math.round(size * 0.26),
        background: tile.background,
        boxShadow: 'inset 0 0 0 1px #ffffff14',
        color: '#fff',
        display: 'inline-grid',
        placeItems: 'center',
        flex: 'none',
      }}
    >
      <Glyph platform={platform} size={Math.round(size * 0.56)} />
    </span>
  );
}

export function DiscordMark({ size = 17 }: { size?: number }) {
  return <Glyph platform="discord" size={size} />;
}

export function LogoMark({ size = 34, className }: { size?: number; className?: string }) {
  const uid = useId().replace(/[^a-zA-Z0-9_-]/g, '');
  const bg = `logo-bg-${uid}`;
  const fg = `logo-fg-${uid}`;
  return (
    <svg className={className} width={size} height={size} viewBox="0 0 1024 1024" aria-hidden="true" focusable="false">
      <defs>
        <linearGradient id={bg} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#262733" />
          <stop offset="1" stopColor="#17181F" />
        </linearGradient>
        <linearGradient id={fg} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#B4A3F8" />
          <stop offset="1" stopColor="#8975D6" />
        </linearGradient>
      </defs>
      <rect width="1024" height="1024" rx="232" fill={`url(#${bg})`} />
      <rect x="8" y="8" width="1008" height="1008" rx="224" fill="none" stroke="#ffffff" strokeOpacity="0.09" strokeWidth="16" />
      <g transform="translate(512 512) scale(1.06) translate(-512 -512)">
        <path
          fill={`url(#${fg})`}
          fillRule="evenodd"
          d="M492 222a270 270 0 1 1 0 540a270 270 0 1 1 0-540zM492 318a174 174 0 1 0 0 348a174 174 0 1 0 0-348z"
        />
        <path fill={`url(#${fg})`} d="M598 668l68-68l150 150a48 48 0 0 1-68 68z" />
        <circle cx="770" cy="262" r="50" fill="#E6E0FF" />
      </g>
    </svg>
  );
}

/** The product name in its two colours; the split matches the boot document. */
export function Wordmark({ drag, className }: { drag?: boolean; className?: string }) {
  const d = drag ? dragRegion : {};
  return (
    <span className={'wordmark ' + (className ?? '')}>
      <span {...d}>Quell</span>
      <span className="wordmark-hl" {...d}>
        arc
      </span>
    </span>
  );
}

export const SLOGAN = 'Every session counts. Your time, on record.';
