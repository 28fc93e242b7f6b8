// The platform glyphs of a title, one per distinct platform, tinted in the platform colour.
import type { PlatformEntry } from '../bridge';
import { PlatformMark, isPlatformKey, platformLabel } from '../components';
import { distinctPlatforms } from './platforms';
import './marks.css';

export function PlatformMarks({ platforms, onCover }: { platforms: readonly Pick<PlatformEntry, 'platform' | 'device'>[]; onCover?: boolean }) {
  const keys = distinctPlatforms(platforms);
  if (keys.length === 0) return null;
  const labels = keys.map((k) => platformLabel(k, platforms.find((p) => p.platform === k)?.device));
  return (
    <span className={'pmarks' + (onCover ? ' pmarks-cover' : '')} role="img" aria-label={labels.join(', ')}>
      {keys.map((k, i) => (
        <span key={k} className={`pmark pmark-${k}`} data-tip={labels[i]}>
          {isPlatformKey(k) ? <PlatformMark platform={k} size={onCover ? 12 : 13} /> : labels[i]}
        </span>
      ))}
    </span>
  );
}
