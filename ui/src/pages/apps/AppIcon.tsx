// A tracked application's tile: its brand glyph on a tint of its colour, else its initial.
import type { CSSProperties } from 'react';
import { CodeXml, Globe, Music, Video } from 'lucide-react';
import { DiscordMark } from '../../components/marks';
import { APP_BRANDS, brandColor } from './apps';

const GLYPHS = { music: Music, code: CodeXml, globe: Globe, video: Video } as const;

export function AppIcon({ exeName, name, size, className }: { exeName: string; name: string; size?: number; className?: string }) {
  const px = size ?? (className ? undefined : 40);
  const color = brandColor(exeName);
  const brand = Object.hasOwn(APP_BRANDS, exeName) ? APP_BRANDS[exeName] : null;
  const inner = px ?? 40;
  const glyphSize = Math.round(inner * 0.48);
  let content;
  if (brand?.glyph === 'discord') {
    content = <DiscordMark size={glyphSize} />;
  } else if (brand) {
    const Glyph = GLYPHS[brand.glyph];
    content = <Glyph size={glyphSize} strokeWidth={2} aria-hidden />;
  } else {
    const initial = name.trim().charAt(0).toUpperCase() || '?';
    content = <span style={{ fontSize: glyphSize }}>{initial}</span>;
  }
  const style = { '--brand': color, ...(px != null ? { width: px, height: px } : {}) } as CSSProperties;
  return (
    <span className={'app-icon' + (className ? ` ${className}` : '')} style={style} aria-hidden>
      {content}
    </span>
  );
}
