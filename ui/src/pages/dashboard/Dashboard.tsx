// Start page: greeting, what runs now, the play-time ledger, recent titles, top games and the week pattern.
import { useEffect } from 'react';
import { ArrowRight } from 'lucide-react';
import { Alert, Skeleton, formatDuration } from '../../components';
import type { Navigate, PageProps } from '../../shell/pages';
import { markViewReady } from '../../startup/viewReady';
import { useTracking } from '../../tracking/TrackingContext';
import { PATTERN_DAYS, useActivityPattern, useDashboardSummary, useGames, useWeekReport } from '../data';
import { WeeklyPattern } from '../pattern/WeeklyPattern';
import { greeting } from './dashboard';
import { Ledger } from './Ledger';
import { NowPlaying } from './NowPlaying';
import { RecentShelf } from './RecentShelf';
import { TopGames } from './TopGames';
import './dashboard.css';

const fmtToday = new Intl.DateTimeFormat('de-DE', { weekday: 'long', day: 'numeric', month: 'long' });

export function Dashboard({ onNavigate }: { onNavigate: Navigate }) {
  const { status } = useTracking();
  const summary = useDashboardSummary();
  const week = useWeekReport();
  const games = useGames();
  const pattern = useActivityPattern(PATTERN_DAYS);

  const summaryArrived = summary.data !== undefined;
  const gamesArrived = games.data !== undefined;
  useEffect(() => {
    if ((summaryArrived && gamesArrived) || summary.error !== null) markViewReady();
  }, [summaryArrived, gamesArrived, summary.error]);

  const now = new Date();
  const warnings = trackingWarnings(status);
  const active = status?.activeGames ?? [];
  const activeTitles = new Set(active.map((g) => g.titleId).filter((id): id is number => id != null));

  return (
    <div className="dash">
      <header className="dash-head">
        <div className="eyebrow">{fmtToday.format(now)}</div>
        <h1 className="dash-title">{greeting(now.getHours())}</h1>
      </header>

      {warnings.map((w, i) => (
        <Alert key={i} tone="warning">
          {w}
        </Alert>
      ))}
      {summary.error !== null && (
        <Alert tone="error" title="Daten konnten nicht geladen werden">
          {summary.error}
        </Alert>
      )}

      <div className="dash-hero">
        {summary.data === undefined && active.length === 0 ? (
          <Skeleton height={340} />
        ) : (
          <NowPlaying summary={summary.data} onNavigate={onNavigate} />
        )}
      </div>

      {summary.data ? <Ledger summary={summary.data} week={week.data} /> : <Skeleton height={120} />}

      <section className="dash-section">
        <SectionHead title="Zuletzt gespielt" link="Alle Spiele" onClick={() => onNavigate({ name: 'games' })} />
        {games.data ? <RecentShelf games={games.data} activeTitles={activeTitles} onNavigate={onNavigate} /> : <Skeleton height={240} />}
      </section>

      <div className="dash-bottom">
        <section>
          <SectionHead title="Meistgespielt" link="Analytics" onClick={() => onNavigate({ name: 'analytics' })} />
          {summary.data ? <TopGames top={summary.data.topGames} onNavigate={onNavigate} /> : <Skeleton height={260} />}
        </section>
        <section>
          <SectionHead title="Wann du spielst" hint={`letzte ${PATTERN_DAYS / 7} Wochen`} />
          {pattern.data ? <WeeklyPattern pattern={pattern.data} compact /> : <Skeleton height={150} />}
        </section>
      </div>

      {summary.data && summary.data.importedSeconds > 0 && (
        <p className="dash-import">
          Dazu kommen {formatDuration(summary.data.importedSeconds)} importierte Spielzeit von PlayStation aus der Zeit vor Quellarc.
        </p>
      )}
    </div>
  );
}

export function trackingWarnings(status: ReturnType<typeof useTracking>['status']): string[] {
  if (!status) return [];
  if (status.state === 'error') return [status.warnings?.[0] ?? 'Beim Tracking ist ein Fehler aufgetreten.'];
  return status.warnings ?? [];
}

function SectionHead({ title, hint, link, onClick }: { title: string; hint?: string; link?: string; onClick?: () => void }) {
  return (
    <div className="dash-section-head">
      <h2 className="dash-section-title">
        {title}
        {hint && <span className="dash-section-hint">{hint}</span>}
      </h2>
      {link && (
        <button type="button" className="dash-link" onClick={onClick}>
          {link}
          <ArrowRight size={13} aria-hidden />
        </button>
      )}
    </div>
  );
}

export function DashboardPage({ onNavigate }: PageProps) {
  return <Dashboard onNavigate={onNavigate} />;
}
