// The four play-time figures: today, this week (with bars), recorded total and sessions.
import { formatCount, formatDuration, formatNumber } from '../../components';
import type { DashboardSummary, WeekReport } from '../types';
import { weekBars } from './dashboard';

const dash = (seconds: number) => (seconds > 0 ? formatDuration(seconds) : '–');

export function Ledger({ summary, week }: { summary: DashboardSummary; week: WeekReport | undefined }) {
  const average = summary.sessionCount > 0 ? Math.round(summary.totalSeconds / summary.sessionCount) : 0;
  return (
    <section className="ledger" aria-label="Deine Spielzeit">
      <div className="ledger-cell ledger-today">
        <div className="eyebrow">Heute gespielt</div>
        <div className="ledger-big kpi">{summary.todaySeconds > 0 ? formatDuration(summary.todaySeconds) : '0 Min.'}</div>
      </div>
      <div className="ledger-cell">
        <div className="eyebrow">Diese Woche</div>
        {week ? <WeekFigure week={week} /> : <div className="ledger-week-wait" />}
      </div>
      <div className="ledger-cell">
        <div className="eyebrow">Aufgezeichnet</div>
        <div className="ledger-figure kpi">{dash(summary.totalSeconds)}</div>
        <div className="ledger-hint">
          {summary.gamesPlayed > 0
            ? `${formatCount(summary.gamesPlayed, 'Spiel', 'Spiele')} mit Quellarc`
            : 'noch nichts erfasst'}
        </div>
      </div>
      <div className="ledger-cell">
        <div className="eyebrow">Sessions</div>
        <div className="ledger-figure kpi">{summary.sessionCount > 0 ? formatNumber(summary.sessionCount) : '–'}</div>
        {summary.sessionCount > 0 && <div className="ledger-hint">Ø {formatDuration(average)} pro Session</div>}
      </div>
    </section>
  );
}

function WeekFigure({ week }: { week: WeekReport }) {
  const played = week.summary.playSeconds;
  return (
    <>
      <div className="ledger-week">
        <div className="ledger-figure kpi">{dash(played)}</div>
        <WeekBars week={week} />
      </div>
      <div className="ledger-hint">
        {played > 0 ? `An ${week.summary.activeDays} von 7 Tagen gespielt` : 'Diese Woche noch nicht gespielt.'}
      </div>
    </>
  );
}

export function WeekBars({ week }: { week: WeekReport }) {
  return (
    <div className="weekbars" role="img" aria-label="Spielzeit pro Tag dieser Woche">
      {weekBars(week).map((b) => (
        <div key={b.letter} className="weekbar" data-tip={`${b.letter}: ${b.seconds > 0 ? formatDuration(b.seconds) : 'nicht gespielt'}`}>
          <div className={'weekbar-track' + (b.future ? ' is-future' : '')}>
            {b.height > 0 && <div className="weekbar-fill" style={{ height: `${b.height}%` }} />}
          </div>
          <span className={'weekbar-letter' + (b.today ? ' is-today' : '')}>{b.letter}</span>
        </div>
      ))}
    </div>
  );
}
