// The hero area: the running game(s) as live cards, or the idle card with the watched platforms.
import { ArrowRight } from 'lucide-react';
import type { ActiveGame, SessionRecord } from '../../bridge';
import {
  Button,
  CoverImage,
  PlatformMark,
  formatClock,
  formatDayLabel,
  formatDuration,
  formatNumber,
  formatTime,
  isPlatformKey,
  platformLabel,
  Ticking,
} from '../../components';
import type { Navigate } from '../../shell/pages';
import { trackingStateInfo } from '../../shell/TrackingPill';
import { useTracking } from '../../tracking/TrackingContext';
import { usePlatforms } from '../data';
import type { DashboardSummary, PlatformsInfo } from '../types';
import { lastSession } from './dashboard';

export function NowPlaying({ summary, onNavigate }: { summary: DashboardSummary | undefined; onNavigate: Navigate }) {
  const { status } = useTracking();
  const active = status?.activeGames ?? [];
  if (active.length > 0) {
    const [first, ...rest] = active;
    return (
      <div className="now-stack">
        <LiveCard game={first} onNavigate={onNavigate} />
        {rest.map((g) => (
          <ActiveRow key={g.sessionId} game={g} onNavigate={onNavigate} />
        ))}
      </div>
    );
  }
  return <IdleCard last={summary ? lastSession(summary.recentSessions) : undefined} onNavigate={onNavigate} />;
}

function Backdrop({ art, name, className }: { art: ActiveGame['art']; name: string; className: string }) {
  return (
    <div className={className} aria-hidden>
      <CoverImage art={art} name={name} kind="hero" fallback={<CoverImage art={art} name={name} kind="header" fallback={null} />} />
    </div>
  );
}

function LiveCard({ game, onNavigate }: { game: ActiveGame; onNavigate: Navigate }) {
  const titleId = game.titleId;
  return (
    <section className="live-card" aria-label={`Läuft gerade: ${game.name}`}>
      <Backdrop art={game.art} name={game.name} className="live-backdrop" />
      <div className="live-shade" aria-hidden />
      <div className="live-content">
        <div className="live-top">
          <div className="live-cover">
            <CoverImage art={game.art} name={game.name} />
          </div>
          <div className="live-text">
            <div className="live-kicker">
              <span className="live-dot" aria-hidden />
              {game.estimated ? 'Läuft gerade · geschätzt' : 'Läuft gerade'}
            </div>
            <h2 className="live-name">{game.name}</h2>
            <div className="live-sub">
              {isPlatformKey(game.platform) && <PlatformMark platform={game.platform} size={12} />}
              {platformLabel(game.platform, game.device)} · seit {formatTime(game.startedAt)} Uhr
            </div>
          </div>
        </div>
        <div className="live-strip">
          <div className="live-fact">
            <div className="eyebrow">Diese Session</div>
            <div className="live-clock kpi">
              <Ticking>{(now) => formatClock(Math.max(0, now - game.startedAt))}</Ticking>
            </div>
          </div>
          <div className="live-fact">
            <div className="eyebrow">Gestartet</div>
            <div className="live-fact-value">
              {formatDayLabel(game.startedAt)}, {formatTime(game.startedAt)} Uhr
            </div>
          </div>
          <div className="live-fact live-fact-third">
            <div className="eyebrow">Erfassung</div>
            <div className="live-fact-value">{game.estimated ? 'Geschätzt (Onlinestatus)' : 'Exakt (Prozess)'}</div>
          </div>
          {titleId != null && (
            <Button variant="secondary" className="live-open" onClick={() => onNavigate({ name: 'game', titleId })}>
              Zum Spiel
              <ArrowRight size={14} aria-hidden />
            </Button>
          )}
        </div>
      </div>
    </section>
  );
}

function ActiveRow({ game, onNavigate }: { game: ActiveGame; onNavigate: Navigate }) {
  const titleId = game.titleId;
  return (
    <button
      type="button"
      className="active-row"
      disabled={titleId == null}
      onClick={() => titleId != null && onNavigate({ name: 'game', titleId })}
    >
      <span className="active-row-cover">
        <CoverImage art={game.art} name={game.name} />
      </span>
      <span className="active-row-name">{game.name}</span>
      <span className="active-row-platform">{platformLabel(game.platform, game.device)}</span>
      <span className="active-row-clock num">
        <Ticking>{(now) => formatClock(Math.max(0, now - game.startedAt))}</Ticking>
      </span>
    </button>
  );
}

function IdleCard({ last, onNavigate }: { last: SessionRecord | undefined; onNavigate: Navigate }) {
  const { status } = useTracking();
  const info = trackingStateInfo(status);
  return (
    <section className={'idle-card' + (last ? ' has-last' : '')} aria-label="Kein Spiel aktiv">
      {last && <Backdrop art={last.art} name={last.gameName} className="idle-backdrop" />}
      <div className="idle-content">
        <div className={'idle-state' + (info.tone === 'warn' ? ' is-warn' : '')}>
          <span className="idle-dot" aria-hidden />
          {info.text}
        </div>
        <h2 className="idle-title">Gerade läuft kein Spiel</h2>
        <p className="idle-text">
          Starte ein Spiel über Steam, Epic Games oder auf deiner PlayStation. Quellarc erkennt es automatisch, auch wenn das Fenster geschlossen ist.
        </p>
        <WatchedPlatforms />
      </div>
      {last && (
        <div className="idle-last">
          <button
            type="button"
            className="idle-last-btn"
            disabled={last.titleId == null}
            onClick={() => last.titleId != null && onNavigate({ name: 'game', titleId: last.titleId })}
          >
            <span className="idle-last-cover">
              <CoverImage art={last.art} name={last.gameName} />
            </span>
            <span className="idle-last-text">
              <span className="eyebrow">Zuletzt gespielt</span>
              <span className="idle-last-name">{last.gameName}</span>
              <span className="idle-last-meta">
                {formatDayLabel(last.startedAt)}, {formatTime(last.startedAt)} Uhr · {formatDuration(last.durationSeconds)}
              </span>
            </span>
          </button>
        </div>
      )}
    </section>
  );
}

export function watchedEntries(platforms: PlatformsInfo, psnConnected: boolean | undefined) {
  const connected = psnConnected ?? (platforms.psn as { connected?: boolean } | null | undefined)?.connected === true;
  return [
    {
      key: 'steam' as const,
      name: 'Steam',
      on: platforms.steam?.installed === true,
      text: platforms.steam?.installed ? `${formatNumber(platforms.steam?.gameCount ?? 0)} Spiele` : 'nicht gefunden',
    },
    {
      key: 'epic' as const,
      name: 'Epic Games',
      on: platforms.epic?.detected === true,
      text: platforms.epic?.detected ? `${formatNumber(platforms.epic?.installedCount ?? 0)} Spiele` : 'nicht gefunden',
    },
    { key: 'psn' as const, name: 'PlayStation', on: connected, text: connected ? 'verbunden' : 'nicht verbunden' },
  ];
}

function WatchedPlatforms() {
  const { psn } = useTracking();
  const platforms = usePlatforms();
  if (!platforms.data) return null;
  const psnConnected = psn ? (psn as { connected?: boolean }).connected === true : undefined;
  return (
    <ul className="watched" aria-label="Beobachtete Plattformen">
      {watchedEntries(platforms.data, psnConnected).map((e) => (
        <li key={e.key} className={'watched-entry' + (e.on ? '' : ' is-off')}>
          <PlatformMark platform={e.key} variant="tile" size={28} />
          <span>
            <span className="watched-name">{e.name}</span>
            <span className="watched-text">{e.text}</span>
          </span>
        </li>
      ))}
    </ul>
  );
}
