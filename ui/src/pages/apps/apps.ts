// Ordering, shares and names of the applications page.
import type { AppUsage } from './types';

export const APP_MODES = [
  { value: 'focus', label: 'Im Vordergrund', hint: 'Zählt, solange das Fenster vorne ist und du aktiv bist.' },
  { value: 'media', label: 'Wenn etwas läuft', hint: 'Zählt nur, während Musik oder ein Podcast abgespielt wird.' },
  { value: 'running', label: 'Solange geöffnet', hint: 'Zählt, solange das Programm offen ist, auch im Hintergrund.' },
] as const;

export const modeHint = (mode: string) => APP_MODES.find((m) => m.value === mode)?.hint ?? '';

/** Switched-on apps: running first, then today's time, then the week's; ties keep the program's order. */
export function orderedEnabled(apps: readonly AppUsage[]): AppUsage[] {
  return apps
    .map((app, index) => ({ app, index }))
    .filter(({ app }) => app.enabled)
    .sort(
      (a, b) =>
        Number(b.app.active) - Number(a.app.active) ||
        b.app.todaySeconds - a.app.todaySeconds ||
        b.app.weekSeconds - a.app.weekSeconds ||
        a.index - b.index,
    )
    .map(({ app }) => app);
}

/** The switched-on app with the most time in seven days, the first in card order on a tie. */
export function topApp(ordered: readonly AppUsage[]): AppUsage | null {
  let best: AppUsage | null = null;
  for (const app of ordered) if (app.weekSeconds > 0 && (!best || app.weekSeconds > best.weekSeconds)) best = app;
  return best;
}

export function runningCount(apps: readonly AppUsage[]): number {
  return apps.filter((a) => a.enabled && a.active).length;
}

export interface Share {
  /** Width of the bar in percent. */
  fill: number;
  /** The share shown in the tooltip, a whole percent. */
  percent: number;
}

export function shareOf(app: AppUsage, enabled: readonly AppUsage[]): Share {
  const sum = Math.max(1, enabled.reduce((s, a) => s + a.weekSeconds, 0));
  const share = app.weekSeconds / sum;
  return { fill: app.weekSeconds > 0 ? Math.max(3, share * 100) : share * 100, percent: Math.round(share * 100) };
}

/** Bar heights in percent of the largest day, at least 4. */
export function weekBarHeights(days: readonly { seconds: number }[]): number[] {
  const scale = Math.max(1, ...days.map((d) => d.seconds));
  return days.map((d) => Math.max(4, (d.seconds / scale) * 100));
}

export function appNameFromExe(exe: string): string {
  const base = exe.replace(/\.exe$/i, '');
  return base.charAt(0).toUpperCase() + base.slice(1);
}

export const BRAND_FALLBACK = '#a995f5';

export type Glyph = 'music' | 'code' | 'discord' | 'globe' | 'video';

export const APP_BRANDS: Record<string, { glyph: Glyph; color: string }> = {
  'spotify.exe': { glyph: 'music', color: '#1ed760' },
  'code.exe': { glyph: 'code', color: '#3ea6ff' },
  'devenv.exe': { glyph: 'code', color: '#b180f0' },
  'discord.exe': { glyph: 'discord', color: '#5865f2' },
  'chrome.exe': { glyph: 'globe', color: '#f4b400' },
  'firefox.exe': { glyph: 'globe', color: '#ff7139' },
  'msedge.exe': { glyph: 'globe', color: '#2fb6e8' },
  'obs64.exe': { glyph: 'video', color: '#c8ccd4' },
};

export const brandColor = (exe: string) => (Object.hasOwn(APP_BRANDS, exe) ? APP_BRANDS[exe].color : BRAND_FALLBACK);

export function runningText(count: number): string | null {
  if (count === 0) return null;
  return count === 1 ? '1 App läuft gerade' : `${count} Apps laufen gerade`;
}

export const removeBody = (totalText: string) =>
  `Die App wird aus der Liste entfernt, zusammen mit ihrer erfassten Zeit (${totalText}). Das lässt sich nicht rückgängig machen.`;
