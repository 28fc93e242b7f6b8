// The start-up splash, continuing the boot document's splash, and the failure
// screen with its retry actions.
import { useEffect, useState, type CSSProperties } from 'react';
import { api, dragRegion, errorText, type StartupStatus } from '../bridge';
import { Button } from '../components/ui';
import { LogoMark, SLOGAN, Wordmark } from '../components/marks';
import { WindowControls } from '../tracking/WindowControls';
import { splashProgress, statusRank } from './status';
import './splash.css';

export const SLOW_HINT_MS = 15_000;
export const SLOW_HINT_TEXT = 'Das dauert gerade etwas länger als gewohnt …';

export interface SplashScreenProps {
  status: StartupStatus | null;
  bridgeError: string | null;
  leaving: boolean;
}

/** Current time of the boot splash's spinner, so our animations continue it. */
function bootAnimationTime(): number {
  try {
    const spinner = document.querySelector('#boot-splash .bs-spin');
    const animations = spinner && typeof spinner.getAnimations === 'function' ? spinner.getAnimations() : [];
    const time = animations[0]?.currentTime;
    return typeof time === 'number' && Number.isFinite(time) ? Math.round(time) : 0;
  } catch {
    return 0;
  }
}

export function SplashScreen({ status, bridgeError, leaving }: SplashScreenProps) {
  const [since] = useState(bootAnimationTime);
  const [slow, setSlow] = useState(false);
  const [busy, setBusy] = useState<'retry' | 'memory' | null>(null);
  const [retryError, setRetryError] = useState<string | null>(null);
  const [details, setDetails] = useState(false);

  const startupFailed = status?.state === 'failed';
  const failed = startupFailed || bridgeError !== null;
  const complete = status?.state === 'complete';
  const progress = splashProgress(status);
  const rank = status ? statusRank(status) : -1;

  useEffect(() => {
    setSlow(false);
    if (failed || complete) return;
    const timer = setTimeout(() => setSlow(true), SLOW_HINT_MS);
    return () => clearTimeout(timer);
  }, [rank, failed, complete]);

  const retry = async (inMemory: boolean) => {
    setBusy(inMemory ? 'memory' : 'retry');
    setRetryError(null);
    try {
      await api.startupRetry(inMemory);
    } catch (e) {
      setRetryError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  const detailText = retryError ?? status?.error ?? bridgeError ?? '';
  const style = { '--since': `${since}ms` } as CSSProperties;

  return (
    <div
      className={'splash' + (leaving ? ' is-leaving' : '') + (complete ? ' is-done' : '') + (failed ? ' is-failed' : '')}
      style={style}
      aria-hidden={leaving || undefined}
      data-testid="splash"
      {...dragRegion}
    >
      <WindowControls className="splash-controls" />
      <div className="splash-col" {...dragRegion}>
        <div className="splash-mark">
          <svg className="splash-orbit" viewBox="0 0 120 120" aria-hidden>
            <circle className="splash-ring" cx="60" cy="60" r="56" />
          </svg>
          {!failed && (
            <svg className="splash-orbit splash-spin" viewBox="0 0 120 120" aria-hidden>
              <circle className="splash-arc" cx="60" cy="60" r="56" />
            </svg>
          )}
          <LogoMark size={64} className="splash-logo" />
        </div>
        <h1 className="splash-word">
          <Wordmark />
        </h1>
        <p className="splash-slogan">{SLOGAN}</p>

        {failed ? (
          <div className="splash-problem" role="alert">
            <div className="splash-problem-title">Quellarc konnte nicht gestartet werden.</div>
            <p className="splash-problem-text">
              {startupFailed
                ? 'Deine Daten bleiben unverändert. Versuche es erneut oder fahre vorerst ohne Speicherung fort.'
                : 'Die Oberfläche hat keine Verbindung zur App bekommen. Ein Neuladen behebt das meist.'}
            </p>
            <div className="splash-actions">
              {startupFailed ? (
                <>
                  <Button variant="primary" loading={busy === 'retry'} disabled={busy !== null} onClick={() => void retry(false)}>
                    Erneut versuchen
                  </Button>
                  <Button variant="ghost" loading={busy === 'memory'} disabled={busy !== null} onClick={() => void retry(true)}>
                    Ohne Speicherung fortfahren
                  </Button>
                </>
              ) : (
                <Button variant="primary" onClick={() => window.location.reload()}>
                  Neu laden
                </Button>
              )}
            </div>
            <button type="button" className="splash-details-toggle" aria-expanded={details} onClick={() => setDetails((d) => !d)}>
              {details ? 'Details ausblenden' : 'Details anzeigen'}
            </button>
            {details && <pre className="splash-details selectable">{detailText}</pre>}
          </div>
        ) : (
          <div className="splash-loader" role="status" aria-live="polite">
            <div
              className="splash-track"
              role="progressbar"
              aria-label="Quellarc wird gestartet"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={Math.round(progress * 100)}
            >
              <div className="splash-fill" style={{ transform: `scaleX(${progress})` }} />
            </div>
            <div className="splash-hint">{slow ? SLOW_HINT_TEXT : ''}</div>
          </div>
        )}
      </div>
      <div className="splash-maker">by Tavrenco</div>
    </div>
  );
}
