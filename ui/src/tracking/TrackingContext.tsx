// The latest tracker status, the PlayStation status and the data version that
// pages use as their reload trigger. The poll time lives in its own context so
// a poll that changed nothing else redraws only its readers.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { api, events, getCurrentWindow, type PsnStatus, type TrackingStatus, type UnlistenFn } from '../bridge';

export interface TrackingContextValue {
  status: TrackingStatus | null;
  psn: PsnStatus | null;
  setPsn: (psn: PsnStatus | null) => void;
  dataVersion: number;
  bumpData: () => void;
}

const TrackingContext = createContext<TrackingContextValue | null>(null);
const LastPollContext = createContext<number | null>(null);

function withoutPollTime(status: TrackingStatus): string {
  const { lastPollAt: _ignored, ...rest } = status;
  return JSON.stringify(rest);
}

function activeIds(status: TrackingStatus | null): string {
  return (status?.activeGames ?? []).map((g) => g.sessionId).join(',');
}

export function TrackingProvider({ children }: { children: ReactNode }) {
  const [status, setStatus] = useState<TrackingStatus | null>(null);
  const [lastPoll, setLastPoll] = useState<number | null>(null);
  const [psn, setPsn] = useState<PsnStatus | null>(null);
  const [dataVersion, setDataVersion] = useState(0);
  const applied = useRef<{ highest: number; key: string | null; ids: string }>({ highest: -Infinity, key: null, ids: '' });

  const bumpData = useCallback(() => setDataVersion((v) => v + 1), []);
  const delayedBump = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const apply = useCallback(
    (next: TrackingStatus) => {
      if (!next || typeof next !== 'object') return;
      const p = typeof next.lastPollAt === 'number' ? next.lastPollAt : 0;
      const seen = applied.current;
      if (p < seen.highest) return;
      seen.highest = p;
      setLastPoll(typeof next.lastPollAt === 'number' ? next.lastPollAt : null);
      const key = withoutPollTime(next);
      if (key !== seen.key) {
        seen.key = key;
        setStatus(next);
      }
      const ids = activeIds(next);
      if (ids !== seen.ids) {
        seen.ids = ids;
        // The program counts a session from the second after its start; a reload within the
        // poll's own second would show the figures without it. Wait for that second to pass.
        const wait = (p + 1) * 1000 + 50 - Date.now();
        clearTimeout(delayedBump.current);
        if (wait > 0) delayedBump.current = setTimeout(bumpData, Math.min(wait, 1100));
        else bumpData();
      }
    },
    [bumpData],
  );

  const refresh = useCallback(() => {
    api.trackingStatus().then(apply, () => {});
    api.platforms().then(
      (p) => setPsn((p?.psn as PsnStatus | null) ?? null),
      () => {},
    );
  }, [apply]);

  useEffect(() => {
    let alive = true;
    const unlisteners: Promise<UnlistenFn>[] = [
      events.onStatus(apply),
      events.onSessionsChanged(bumpData),
      events.onLibraryChanged(bumpData),
      events.onPsnStatus((p) => setPsn(p ?? null)),
    ];
    unlisteners.forEach((u) => u.catch(() => {}));
    refresh();

    const onVisibility = () => {
      if (document.visibilityState === 'visible') {
        refresh();
        bumpData();
      }
    };
    document.addEventListener('visibilitychange', onVisibility);
    const focusOff = { fn: null as UnlistenFn | null };
    getCurrentWindow()
      .onFocusChanged((focused) => {
        if (focused) refresh();
      })
      .then(
        (un) => (alive ? (focusOff.fn = un) : un()),
        () => {},
      );

    return () => {
      alive = false;
      clearTimeout(delayedBump.current);
      document.removeEventListener('visibilitychange', onVisibility);
      focusOff.fn?.();
      unlisteners.forEach((u) => u.then((un) => un(), () => {}));
    };
  }, [apply, bumpData, refresh]);

  const value = useMemo(() => ({ status, psn, setPsn, dataVersion, bumpData }), [status, psn, dataVersion, bumpData]);
  return (
    <TrackingContext.Provider value={value}>
      <LastPollContext.Provider value={lastPoll}>{children}</LastPollContext.Provider>
    </TrackingContext.Provider>
  );
}

export function useTracking(): TrackingContextValue {
  const ctx = useContext(TrackingContext);
  if (!ctx) throw new Error('useTracking must be used inside TrackingProvider');
  return ctx;
}

/** `lastPollAt` of the latest accepted status, or null. */
export function useLastPoll(): number | null {
  return useContext(LastPollContext);
}

/** The data version when inside the provider, else 0 (components used outside pages). */
export function useDataVersion(): number {
  return useContext(TrackingContext)?.dataVersion ?? 0;
}
