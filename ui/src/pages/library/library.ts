// Filters, search and sort of the library list, and the stored view choices.
import type { GameEntry } from '../../bridge';
import { readStoredChoice, storeChoice } from '../../components';
import { compareNames } from '../collate';

export const FILTERS = ['all', 'steam', 'epic', 'psn', 'uninstalled'] as const;
export const STATUSES = ['any', 'playing', 'completed', 'dropped', 'none'] as const;
export const SORTS = ['recent', 'orrelin', 'name'] as const;
export const TIMES = ['any', 'played', 'long', 'never'] as const;
export const VIEWS = ['grid', 'list'] as const;

export type Filter = (typeof FILTERS)[number];
export type StatusFilter = (typeof STATUSES)[number];
export type Sort = (typeof SORTS)[number];
export type TimeFilter = (typeof TIMES)[number];
export type View = (typeof VIEWS)[number];

export interface LibraryChoices {
  filter: Filter;
  status: StatusFilter;
  sort: Sort;
  time: TimeFilter;
  view: View;
}

export const CHOICE_KEYS: Record<keyof LibraryChoices, string> = {
  filter: 'orrelin.library.filter',
  status: 'orrelin.library.status',
  sort: 'orrelin.library.sort',
  time: 'orrelin.library.time',
  view: 'orrelin.library.view',
};

export function readLibraryChoices(): LibraryChoices {
  return {
    filter: readStoredChoice(CHOICE_KEYS.filter, FILTERS, 'all'),
    status: readStoredChoice(CHOICE_KEYS.status, STATUSES, 'any'),
    sort: readStoredChoice(CHOICE_KEYS.sort, SORTS, 'recent'),
    time: readStoredChoice(CHOICE_KEYS.time, TIMES, 'any'),
    view: readStoredChoice(CHOICE_KEYS.view, VIEWS, 'grid'),
  };
}

export function storeLibraryChoice<K extends keyof LibraryChoices>(key: K, value: LibraryChoices[K]): void {
  storeChoice(CHOICE_KEYS[key], value);
}

export const LONG_PLAY_SECONDS = 36_000;

export function matchesPlatform(game: GameEntry, filter: Filter): boolean {
  if (filter === 'all') return true;
  if (filter === 'uninstalled') return game.installStatus === 'uninstalled';
  return game.platforms.some((p) => p.platform === filter);
}

function matchesStatus(game: GameEntry, status: StatusFilter): boolean {
  if (status === 'any') return true;
  if (status === 'none') return !game.playStatus;
  return game.playStatus === status;
}

function matchesTime(game: GameEntry, time: TimeFilter): boolean {
  switch (time) {
    case 'played':
      return game.totalSeconds > 0;
    case 'long':
      return game.totalSeconds >= LONG_PLAY_SECONDS;
    case 'never':
      return game.totalSeconds === 0;
    default:
      return true;
  }
}

/** Name or manifest name contains the text; an external id only when typed in full. */
export function matchesSearch(game: GameEntry, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  if (game.name.toLowerCase().includes(q)) return true;
  return game.platforms.some(
    (p) => (p.manifestName ?? '').toLowerCase().includes(q) || (p.externalId ?? '').toLowerCase() === q,
  );
}

export function sortGames(list: readonly GameEntry[], sort: Sort): GameEntry[] {
  const copy = [...list];
  if (sort === 'name') return copy.sort((a, b) => compareNames(a.name, b.name));
  if (sort === 'orrelin') return copy.sort((a, b) => b.totalSeconds - a.totalSeconds || compareNames(a.name, b.name));
  return copy.sort((a, b) => (b.lastPlayedAt ?? 0) - (a.lastPlayedAt ?? 0) || compareNames(a.name, b.name));
}

export function shownGames(library: readonly GameEntry[], choices: Omit<LibraryChoices, 'view'>, query: string): GameEntry[] {
  const kept = library.filter(
    (g) => matchesPlatform(g, choices.filter) && matchesStatus(g, choices.status) && matchesTime(g, choices.time) && matchesSearch(g, query),
  );
  return sortGames(kept, choices.sort);
}

export function filterCounts(library: readonly GameEntry[]): Record<Filter, number> {
  const counts = { all: 0, steam: 0, epic: 0, psn: 0, uninstalled: 0 } as Record<Filter, number>;
  for (const f of FILTERS) counts[f] = library.filter((g) => matchesPlatform(g, f)).length;
  return counts;
}

export const playStatusLabels: Record<string, { label: string; tone: 'accent' | 'success' | 'muted' }> = {
  playing: { label: 'Spiele ich', tone: 'accent' },
  completed: { label: 'Durchgespielt', tone: 'success' },
  dropped: { label: 'Abgebrochen', tone: 'muted' },
};

export function stateWord(game: GameEntry): string | null {
  if (game.ignored) return 'ignoriert';
  if (game.installStatus === 'uninstalled') return 'nicht installiert';
  if (game.installStatus === 'incomplete') return 'unvollständig';
  return null;
}
