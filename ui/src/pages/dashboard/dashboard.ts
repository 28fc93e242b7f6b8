// What the dashboard derives from its replies: greeting, week bars, the shelf and the top list.
import type { GameEntry, SessionRecord } from '../../bridge';
import { parseDay } from '../../components';
import type { DashboardTopGame, WeekReport } from '../types';

export function greeting(hour: number): string {
  if (hour < 5) return 'Noch wach?';
  if (hour < 11) return 'Guten Morgen';
  if (hour < 18) return 'Willkommen zurück';
  return 'Guten Abend';
}

const pad2 = (n: number) => String(n).padStart(2, '0');
export const dayKey = (d: Date) => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;

export const WEEK_LETTERS = ['Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa', 'So'];

export interface WeekBar {
  letter: string;
  seconds: number;
  future: boolean;
  today: boolean;
  /** Fill height in percent, 0 for no fill. */
  height: number;
}

export function weekBars(report: WeekReport): WeekBar[] {
  const start = parseDay(report.range.startDate);
  const endKey = report.range.endDate;
  const byDate = new Map(report.daily.map((d) => [d.date, d.seconds]));
  const days = WEEK_LETTERS.map((letter, i) => {
    const key = dayKey(new Date(start.getFullYear(), start.getMonth(), start.getDate() + i));
    return { letter, key, seconds: byDate.get(key) ?? 0 };
  });
  const scale = Math.max(1, ...days.map((d) => d.seconds));
  return days.map((d) => ({
    letter: d.letter,
    seconds: d.seconds,
    future: d.key > endKey,
    today: d.key === endKey,
    height: d.seconds > 0 ? Math.max(8, (d.seconds / scale) * 100) : 0,
  }));
}

export function recentShelf(games: readonly GameEntry[]): GameEntry[] {
  return games
    .filter((g) => g.lastPlayedAt != null && !g.ignored)
    .sort((a, b) => (b.lastPlayedAt ?? 0) - (a.lastPlayedAt ?? 0))
    .slice(0, 10);
}

export function topGamesList(top: readonly DashboardTopGame[]): DashboardTopGame[] {
  return top.filter((g) => g.totalSeconds > 0).slice(0, 5);
}

/** Bar width relative to the first entry, at least 4 %. */
export function topBarWidth(seconds: number, first: number): number {
  if (!(first > 0)) return 4;
  return Math.max(4, (seconds / first) * 100);
}

export function lastSession(recent: readonly SessionRecord[]): SessionRecord | undefined {
  return recent.find((s) => s.status !== 'active');
}
