// Data-loading, clock and stored view-preference helpers shared by the pages.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type DependencyList } from 'react';
import { flushSync } from 'react-dom';
import { errorText } from '../bridge';

export interface AsyncState<T> {
  data: T | undefined;
  error: string | null;
  loading: boolean;
  reload: () => void;
}

/**
 * Runs the newest loader on mount, on dependency change and on reload; stale runs change nothing.
 * `initial`, when given, is the data until the first reply replaces it.
 */
export function useAsync<T>(loader: () => Promise<T>, deps: DependencyList, initial?: T): AsyncState<T> {
  const [data, setData] = useState<T | undefined>(initial);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [tick, setTick] = useState(0);
  const loaderRef = useRef(loader);
  loaderRef.current = loader;
  const runRef = useRef(0);

  // Asked before the page is drawn, not a frame later: the reply is what the page waits for.
  useLayoutEffect(() => {
    const runs = runRef;
    const run = ++runs.current;
    setLoading(true);
    let promise: Promise<T>;
    try {
      promise = loaderRef.current();
    } catch (e) {
      promise = Promise.reject(e);
    }
    promise.then(
      (value) => {
        if (run !== runRef.current) return;
        setData(value);
        setError(null);
        setLoading(false);
      },
      (e: unknown) => {
        if (run !== runRef.current) return;
        setError(errorText(e));
        setLoading(false);
      },
    );
    return () => {
      // Unmount or a newer run supersedes this one.
      if (runs.current === run) runs.current++;
    };
    // The caller names what the loader reads, as for useEffect itself.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [...deps, tick]);

  const reload = useCallback(() => setTick((t) => t + 1), []);
  return { data, error, loading, reload };
}

export const unixNow = () => Math.floor(Date.now() / 1000);

const onVisibilityChange = (notify: () => void) => {
  document.addEventListener('visibilitychange', notify);
  return () => document.removeEventListener('visibilitychange', notify);
};

/** Whether the page is shown: false while its window is hidden in the tray or minimised. */
export function usePageVisible(): boolean {
  return useSyncExternalStore(onVisibilityChange, () => document.visibilityState !== 'hidden', () => true);
}

// Every clock of the page turns on one timer at the start of each wall-clock second, so all of
// them change in one frame and together with the second itself.
const secondListeners = new Set<() => void>();
let secondTimer: ReturnType<typeof setTimeout> | undefined;

function scheduleSecond() {
  secondTimer = setTimeout(() => {
    secondTimer = undefined;
    for (const listener of [...secondListeners]) listener();
    if (secondListeners.size > 0 && secondTimer === undefined) scheduleSecond();
  }, 1000 - (Date.now() % 1000));
}

function onEverySecond(listener: () => void): () => void {
  secondListeners.add(listener);
  if (secondTimer === undefined) scheduleSecond();
  return () => {
    secondListeners.delete(listener);
    if (secondListeners.size === 0 && secondTimer !== undefined) {
      clearTimeout(secondTimer);
      secondTimer = undefined;
    }
  };
}

/**
 * The current Unix second, refreshed every `interval` ms while enabled and the page is shown:
 * a hidden window runs no clock. Prefer `Ticking` around just the text that changes. With
 * `laidOut`, each tick is committed at once and `laidOut` runs right after it.
 */
export function useNow(interval = 1000, enabled = true, laidOut?: () => void): number {
  const [now, setNow] = useState(unixNow);
  const visible = usePageVisible();
  const laidOutRef = useRef(laidOut);
  laidOutRef.current = laidOut;
  useEffect(() => {
    if (!enabled || !visible) return;
    setNow(unixNow());
    const update = () => {
      const after = laidOutRef.current;
      if (!after) return setNow(unixNow());
      flushSync(() => setNow(unixNow()));
      after();
    };
    if (interval === 1000) return onEverySecond(update);
    const id = setInterval(update, interval);
    return () => clearInterval(id);
  }, [interval, enabled, visible]);
  return now;
}

export function readStoredChoice<T extends string>(key: string, allowed: readonly T[], fallback: T): T {
  try {
    const value = window.localStorage.getItem(key);
    return value !== null && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
  } catch {
    return fallback;
  }
}

export function storeChoice(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // view preferences only; the default applies next time
  }
}
