// Root of the main window: follows the program's start-up, keeps the splash in
// front while the shell draws behind it, reports when the view is ready and
// fades the splash away.
import { startTransition, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { api, errorText, events, type StartupStatus, type UnlistenFn } from '../bridge';
import { mergeStatus } from './status';
import { onViewReady } from './viewReady';
import { afterFrames, imagesSettled, pageElapsedMs, prefersReducedMotion } from './timing';
import { SplashScreen } from './SplashScreen';

export type GatePhase = 'visible' | 'preparing' | 'leaving' | 'gone';

export const MIN_SPLASH_MS = 1_600;
export const MIN_HOLD_MS = 280;
export const IMAGE_SETTLE_MS = 700;
export const UI_READY_TIMEOUT_MS = 8_000;
export const LEAVE_MS = 480;

export interface StartupGateProps {
  children?: ReactNode;
  /** The page was already shown in this web-view session (a reload). */
  splashSeen: boolean;
}

export function StartupGate({ children, splashSeen }: StartupGateProps) {
  const [status, setStatus] = useState<StartupStatus | null>(null);
  const [bridgeError, setBridgeError] = useState<string | null>(null);
  const [phase, setPhase] = useState<GatePhase>('visible');
  // The first status already complete: the program started long ago and this page was loaded
  // again (e.g. after the hidden window gave up its page), so no splash either.
  const [startedBefore, setStartedBefore] = useState(false);
  const began = useRef(false);
  const alive = useRef(true);

  const merge = useCallback((next: StartupStatus) => {
    if (!next || typeof next !== 'object') return;
    setStatus((current) => mergeStatus(current, next));
  }, []);

  const reportReady = useCallback((timedOut: boolean) => {
    if (!alive.current) return;
    api.startupUiReady(timedOut).catch(() => {});
  }, []);

  useEffect(() => {
    alive.current = true;
    let active = true;
    let unlisten: UnlistenFn | null = null;
    let cancelBegin: (() => void) | null = null;
    const fail = (e: unknown) => {
      if (active) setBridgeError(errorText(e));
    };

    events
      .onStartup(merge)
      .then((un) => {
        if (!active) {
          un();
          return;
        }
        unlisten = un;
        return api.startupStatus().then((s) => {
          if (!active) return;
          if (!began.current && s?.state === 'complete') setStartedBefore(true);
          merge(s);
          if (began.current) return;
          began.current = true;
          cancelBegin = afterFrames(2, () => {
            api.startupBegin(Math.round(pageElapsedMs())).catch(fail);
          });
        });
      })
      .catch(fail);

    const cancelBootRemoval = afterFrames(2, () => document.getElementById('boot-splash')?.remove());

    let readySent = false;
    const offReady = onViewReady(() => {
      if (!active || readySent) return;
      readySent = true;
      reportReady(false);
    });

    return () => {
      active = false;
      alive.current = false;
      unlisten?.();
      cancelBegin?.();
      cancelBootRemoval();
      offReady();
    };
  }, [merge, reportReady]);

  const state = status?.state;
  const readyOrComplete = state === 'ready' || state === 'complete';

  useEffect(() => {
    if (phase !== 'visible' || !readyOrComplete) return;
    if (splashSeen || startedBefore) setPhase('gone');
    else startTransition(() => setPhase('preparing'));
  }, [phase, readyOrComplete, splashSeen, startedBefore]);

  useEffect(() => {
    if (phase !== 'preparing') return;
    const timer = setTimeout(() => reportReady(true), UI_READY_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, [phase, reportReady]);

  useEffect(() => {
    if (phase !== 'preparing' || state !== 'complete') return;
    let cancelled = false;
    let cancelFrame: (() => void) | null = null;
    const hold = Math.max(MIN_HOLD_MS, MIN_SPLASH_MS - pageElapsedMs());
    const timer = setTimeout(() => {
      imagesSettled(document.getElementById('root'), IMAGE_SETTLE_MS).then(() => {
        if (cancelled) return;
        cancelFrame = afterFrames(1, () => setPhase(prefersReducedMotion() ? 'gone' : 'leaving'));
      });
    }, hold);
    return () => {
      cancelled = true;
      clearTimeout(timer);
      cancelFrame?.();
    };
  }, [phase, state]);

  useEffect(() => {
    if (phase !== 'leaving') return;
    const timer = setTimeout(() => setPhase('gone'), LEAVE_MS);
    return () => clearTimeout(timer);
  }, [phase]);

  return (
    <>
      {phase !== 'visible' && children}
      {phase !== 'gone' && <SplashScreen status={status} bridgeError={bridgeError} leaving={phase === 'leaving'} />}
    </>
  );
}
