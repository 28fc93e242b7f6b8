// The tracker's state in the title bar, with a popover of details and the pause action.
import { useEffect, useId, useRef, useState } from 'react';
import { ChevronDown, Pause, Play } from 'lucide-react';
import { api, errorText, type TrackingStatus } from '../bridge';
import { Button } from '../components/ui';
import { formatClock, formatNumber, formatTime, platformLabel } from '../components/format';
import { Ticking } from '../components/Ticking';
import { useLastPoll, useTracking } from '../tracking/TrackingContext';
import type { Navigate } from './pages';

export type PillTone = 'live' | 'ok' | 'warn' | 'muted';

export interface TrackingStateInfo {
  text: string;
  tone: PillTone;
  hint: string | null;
}

/** Text, tone and hint of a tracking status (also used by the dashboard's idle card). */
export function trackingStateInfo(status: TrackingStatus | null): TrackingStateInfo {
  if (!status || status.state === 'starting') return { text: 'Startet …', tone: 'muted', hint: null };
  if ((status.activeGames ?? []).length > 0) return { text: 'Spiel aktiv', tone: 'live', hint: null };
  switch (status.state) {
    case 'afk':
      return {
        text: 'Inaktiv (AFK)',
        tone: 'muted',
        hint: 'Keine Eingabe seit der eingestellten Zeit, die Session wurde beendet. Sobald du weiterspielst, beginnt eine neue.',
      };
    case 'paused':
      return { text: 'Tracking pausiert', tone: 'muted', hint: 'Quellarc zeichnet keine Sessions auf, bis du das Tracking fortsetzt.' };
    case 'error':
      return { text: 'Fehler beim Tracking', tone: 'warn', hint: status.warnings?.[0] ?? null };
    case 'unavailable':
      return { text: 'Steam nicht gefunden', tone: 'warn', hint: 'Spiele am PC werden erst erfasst, wenn Steam gefunden wird.' };
    default:
      return {
        text: 'Wartet auf ein Spiel',
        tone: 'ok',
        hint: status.steamRunning
          ? 'Tracking läuft. Quellarc erkennt Spiele automatisch.'
          : 'Steam ist geschlossen. Quellarc erkennt Spiele, sobald sie starten.',
      };
  }
}

function trackerText(state: string | undefined): string {
  if (state === 'paused') return 'Pausiert';
  if (state === 'error') return 'Fehler';
  if (state === 'starting' || state === undefined) return 'Startet';
  return 'Läuft';
}

export function lastCheckText(lastPoll: number | null, now: number): string {
  if (lastPoll === null) return '–';
  const ago = Math.max(0, now - lastPoll);
  return ago <= 1 ? 'gerade eben' : `vor ${ago} s`;
}

export function TrackingPill({ onNavigate }: { onNavigate: Navigate }) {
  const { status } = useTracking();
  const lastPoll = useLastPoll();
  const [open, setOpen] = useState(false);
  const [pausing, setPausing] = useState(false);
  const [pauseError, setPauseError] = useState<string | null>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const dialogId = useId();

  const info = trackingStateInfo(status);
  const games = status?.activeGames ?? [];
  const first = games[0];
  const paused = status?.state === 'paused';

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (rootRef.current && !rootRef.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const togglePause = async () => {
    setPausing(true);
    setPauseError(null);
    try {
      await api.setTrackingPaused(!paused);
    } catch (e) {
      setPauseError(errorText(e));
    } finally {
      setPausing(false);
    }
  };

  const label = first ? `Spiel aktiv: ${first.name}, Details zum Tracking` : `${info.text}, Details zum Tracking`;

  return (
    <div className="pill-wrap" ref={rootRef}>
      <button
        type="button"
        className={`pill pill-${info.tone}` + (open ? ' is-open' : '')}
        aria-label={label}
        aria-expanded={open}
        aria-controls={open ? dialogId : undefined}
        onClick={() => setOpen((o) => !o)}
      >
        <span className="pill-dot" aria-hidden />
        {first ? (
          <>
            <span className="pill-name">{first.name}</span>
            <span className="pill-clock num">
              <Ticking>{(now) => formatClock(now - first.startedAt)}</Ticking>
            </span>
          </>
        ) : (
          <span className="pill-text">{info.text}</span>
        )}
        <ChevronDown size={14} className="pill-chevron" aria-hidden />
      </button>

      {open && (
        <div className="pill-pop" role="dialog" aria-label="Trackingstatus" id={dialogId}>
          <div className="pill-pop-head">
            <span className={`pill-dot pill-${info.tone}`} aria-hidden />
            {info.text}
          </div>

          {games.map((g) => (
            <div className="pill-pop-game" key={g.sessionId}>
              <div className="pill-pop-game-name">{g.name}</div>
              <dl className="pill-pop-list">
                <dt>Plattform</dt>
                <dd>{platformLabel(g.platform, g.device)}</dd>
                <dt>Sessiondauer</dt>
                <dd className="num">
                  <Ticking>{(now) => formatClock(now - g.startedAt)}</Ticking>
                </dd>
                <dt>Gestartet</dt>
                <dd>{formatTime(g.startedAt)} Uhr</dd>
                <dt>Erfassung</dt>
                <dd>{g.estimated ? 'Geschätzt (Onlinestatus)' : 'Exakt (Prozess)'}</dd>
              </dl>
            </div>
          ))}

          <dl className="pill-pop-list pill-pop-section">
            <dt>Tracker</dt>
            <dd>{trackerText(status?.state)}</dd>
            {games.length === 0 && !paused && (
              <>
                <dt>Wartet auf</dt>
                <dd>{formatNumber(status?.installedGameCount ?? 0)} Spiele von Steam</dd>
              </>
            )}
            <dt>Steam</dt>
            <dd>{status?.steamRunning ? 'Läuft' : 'Geschlossen'}</dd>
            <dt>Letzte Prüfung</dt>
            <dd>
              <Ticking>{(now) => lastCheckText(lastPoll, now)}</Ticking>
            </dd>
          </dl>

          {(status?.warnings ?? []).length > 0 && (
            <ul className="pill-pop-warnings">
              {status!.warnings.map((w, i) => (
                <li key={i}>{w}</li>
              ))}
            </ul>
          )}
          {pauseError && <p className="pill-pop-error">{pauseError}</p>}

          <div className="pill-pop-foot">
            <Button
              icon={paused ? Play : Pause}
              loading={pausing}
              disabled={status?.state === 'starting' || !status}
              onClick={() => void togglePause()}
            >
              {paused ? 'Fortsetzen' : 'Pausieren'}
            </Button>
            <button
              type="button"
              className="pill-pop-link"
              onClick={() => {
                setOpen(false);
                onNavigate({ name: 'settings', section: 'tracking' });
              }}
            >
              Einstellungen zum Tracking
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
