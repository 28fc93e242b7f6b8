// One small loader per command; each reloads when the tracking context's data version rises.
import type { GameEntry, SessionRecord, TitleDetail } from '../bridge';
import { api } from '../bridge';
import { useAsync, type AsyncState } from '../components/hooks';
import { useTracking } from '../tracking/TrackingContext';
import type { ActivityPattern, DashboardSummary, PlatformsInfo, SettingsInfo, WeekReport } from './types';

export const PATTERN_DAYS = 84;

export function useDashboardSummary(): AsyncState<DashboardSummary> {
  const { dataVersion } = useTracking();
  return useAsync(() => api.dashboard() as Promise<DashboardSummary>, [dataVersion]);
}

export function useWeekReport(): AsyncState<WeekReport> {
  const { dataVersion } = useTracking();
  return useAsync(() => api.analytics('week') as Promise<WeekReport>, [dataVersion]);
}

// The newest library reply, so a dialog that lists the library can draw it at once and refresh
// it behind the scenes. The library page draws it at once too while no change was announced
// since it was read (the data version is the same), and refreshes it behind the scenes.
let lastGames: GameEntry[] | null = null;
let lastGamesVersion: number | null = null;

export const cachedGames = (): GameEntry[] | null => lastGames;
export const forgetCachedGames = () => {
  lastGames = null;
  lastGamesVersion = null;
};

/** "get_games", remembering the reply for `cachedGames` (and the data version it was asked under). */
export function loadGames(version: number | null = null): Promise<GameEntry[]> {
  return api.games().then((games) => {
    if (!Array.isArray(games)) return games;
    // An unchanged reply keeps the list it replaces, so nothing drawn from it is drawn again.
    if (lastGames && sameJson(lastGames, games)) games = lastGames;
    lastGames = games;
    lastGamesVersion = version;
    return games;
  });
}

function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => sameJson((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

export function useGames(): AsyncState<GameEntry[]> {
  const { dataVersion } = useTracking();
  const current = lastGamesVersion === dataVersion ? (lastGames ?? undefined) : undefined;
  return useAsync(() => loadGames(dataVersion), [dataVersion], current);
}

export function useActivityPattern(days: number): AsyncState<ActivityPattern> {
  const { dataVersion } = useTracking();
  return useAsync(() => api.activityPattern(days) as Promise<ActivityPattern>, [dataVersion, days]);
}

export function usePlatforms(): AsyncState<PlatformsInfo> {
  const { dataVersion } = useTracking();
  return useAsync(() => api.platforms() as Promise<PlatformsInfo>, [dataVersion]);
}

export function useSettingsInfo(): AsyncState<SettingsInfo> {
  const { dataVersion } = useTracking();
  return useAsync(() => api.settingsInfo() as Promise<SettingsInfo>, [dataVersion]);
}

export function useTitleDetail(titleId: number): AsyncState<TitleDetail & { loadedAt: number }> {
  const { dataVersion } = useTracking();
  return useAsync(
    () =>
      api.titleDetail(titleId).then((d) => {
        if (!d || typeof d !== 'object' || !d.game) throw new Error('Unbekannter Fehler');
        return { ...d, loadedAt: Math.floor(Date.now() / 1000) };
      }),
    [titleId, dataVersion],
  );
}

/** Sessions of a title from `offset` on; none is asked for the first page, which the detail brings. */
export function useTitleSessions(titleId: number, offset: number, limit: number): AsyncState<{ offset: number; sessions: SessionRecord[] } | null> {
  const { dataVersion } = useTracking();
  return useAsync(
    () => (offset === 0 ? Promise.resolve(null) : api.titleSessions(titleId, offset, limit).then((sessions) => ({ offset, sessions }))),
    [titleId, offset, limit, dataVersion],
  );
}
