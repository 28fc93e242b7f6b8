// What the title page derives from a title: PC entries, ignored state and the running total.
import type { GameEntry, PlatformEntry } from '../../bridge';

export const pcEntries = (game: GameEntry): PlatformEntry[] => game.platforms.filter((p) => p.platform === 'steam' || p.platform === 'epic');

export const ignoredOnPc = (game: GameEntry): boolean => pcEntries(game).some((p) => p.ignored);

/** The reply's total plus what the running session added since the later of its start and the reply. */
export function shownTotal(totalSeconds: number, runningStartedAt: number | null, loadedAt: number, now: number): number {
  if (runningStartedAt === null) return totalSeconds;
  return totalSeconds + Math.max(0, now - Math.max(runningStartedAt, loadedAt));
}

export function installBadge(game: GameEntry): { text: string; tone: 'neutral' | 'success' | 'warning' } {
  if (game.ignored) return { text: 'Ignoriert', tone: 'neutral' };
  switch (game.installStatus) {
    case 'installed':
      return { text: 'Installiert', tone: 'success' };
    case 'incomplete':
      return { text: 'Unvollständig', tone: 'warning' };
    case 'console':
      return { text: 'Konsole', tone: 'neutral' };
    default:
      return { text: 'Nicht installiert', tone: 'neutral' };
  }
}
