// The pages' crosshair state: the program's CrosshairState, kept current by "crosshair-state",
// and look changes that show at once and reach the program at most every 33 ms (always the
// latest). While a change waits, incoming states keep the local look.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText, events, type UnlistenFn } from '../bridge';
import type { CrosshairConfig, CrosshairState } from './model';

const SEND_INTERVAL_MS = 33;

export interface CrosshairHook {
  state: CrosshairState | null;
  error: string | null;
  setError: (error: string | null) => void;
  updateConfig: (patch: Partial<CrosshairConfig>) => void;
  run: <T>(action: () => Promise<T>) => Promise<T>;
}

export function useCrosshairState(): CrosshairHook {
  const [state, setState] = useState<CrosshairState | null>(null);
  const [error, setError] = useState<string | null>(null);
  const stateRef = useRef<CrosshairState | null>(null);
  const pending = useRef<CrosshairConfig | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastSend = useRef(-Infinity);
  const alive = useRef(true);

  const put = useCallback((next: CrosshairState | null) => {
    stateRef.current = next;
    setState(next);
  }, []);

  const send = useCallback(() => {
    timer.current = null;
    const config = pending.current;
    if (!config) return;
    lastSend.current = Date.now();
    api.setCrosshairConfig(config as unknown as Record<string, unknown>).then(
      (reply) => {
        if (!alive.current || pending.current !== config) return;
        pending.current = null;
        const current = stateRef.current;
        if (current) put({ ...current, config: reply as CrosshairConfig });
      },
      (e: unknown) => {
        if (alive.current) setError(errorText(e));
      },
    );
  }, [put]);

  useEffect(() => {
    alive.current = true;
    let unlisten: UnlistenFn | null = null;
    let dropped = false;
    void events
      .onCrosshair((payload) => {
        if (!alive.current) return;
        const incoming = payload as CrosshairState;
        const current = stateRef.current;
        put(pending.current && current ? { ...incoming, config: current.config } : incoming);
      })
      .then((u) => {
        if (dropped) u();
        else unlisten = u;
      });
    api.crosshairState().then(
      (s) => {
        if (alive.current) put(s as CrosshairState);
      },
      (e: unknown) => {
        if (alive.current) setError(errorText(e));
      },
    );
    return () => {
      alive.current = false;
      dropped = true;
      unlisten?.();
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
    };
  }, [put]);

  const updateConfig = useCallback(
    (patch: Partial<CrosshairConfig>) => {
      const current = stateRef.current;
      if (!current) return;
      const config = { ...current.config, ...patch };
      pending.current = config;
      put({ ...current, config });
      if (timer.current) return;
      const wait = Math.max(0, SEND_INTERVAL_MS - (Date.now() - lastSend.current));
      timer.current = setTimeout(send, wait);
    },
    [put, send],
  );

  const run = useCallback(async <T,>(action: () => Promise<T>): Promise<T> => {
    setError(null);
    try {
      return await action();
    } catch (e) {
      if (alive.current) setError(errorText(e));
      throw e;
    }
  }, []);

  return { state, error, setError, updateConfig, run };
}
