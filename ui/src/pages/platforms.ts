// Platform lists of a title, shared by the dashboard, library and title pages.
import type { GameEntry, PlatformEntry } from '../bridge';

type Entries = Pick<GameEntry, 'platforms'>;

/** Distinct (platform, device) pairs in entry order; the device is the console for PlayStation, else "PC". */
export function platformBadges(game: Entries): { platform: string; device: string | null }[] {
  const seen = new Set<string>();
  const out: { platform: string; device: string | null }[] = [];
  for (const e of game.platforms ?? []) {
    const device = e.platform === 'psn' ? e.device : 'PC';
    const key = `${e.platform}\u0000${device ?? ''}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({ platform: e.platform, device });
  }
  return out;
}

/** "PC", "PS5", … joined by ", "; a Steam and an Epic copy both read "PC" and show once. */
export function deviceList(game: Entries): string {
  const texts = platformBadges(game).map((b) => (b.platform === 'psn' ? b.device || 'PS' : 'PC'));
  return Array.from(new Set(texts)).join(', ');
}

/** Distinct platform keys in order of first appearance. */
export function distinctPlatforms(entries: readonly Pick<PlatformEntry, 'platform'>[]): string[] {
  const out: string[] = [];
  for (const e of entries) if (!out.includes(e.platform)) out.push(e.platform);
  return out;
}
