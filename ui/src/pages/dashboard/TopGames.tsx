// The five most played titles with bars relative to the first.
import { CoverImage, formatCount, formatDuration } from '../../components';
import type { Navigate } from '../../shell/pages';
import type { DashboardTopGame } from '../types';
import { topBarWidth, topGamesList } from './dashboard';

export function TopGames({ top, onNavigate }: { top: DashboardTopGame[]; onNavigate: Navigate }) {
  const list = topGamesList(top);
  if (list.length === 0) return <p className="dash-empty">Noch keine Spielzeit erfasst.</p>;
  const first = list[0].totalSeconds;
  return (
    <ol className="top">
      {list.map((g, i) => (
        <li key={g.titleId}>
          <button type="button" className="top-row" onClick={() => onNavigate({ name: 'game', titleId: g.titleId })}>
            <span className="top-rank num">{i + 1}</span>
            <span className="top-cover">
              <CoverImage art={g.art} name={g.name} />
            </span>
            <span className="top-main">
              <span className="top-name">{g.name}</span>
              <span className="top-meta">
                {formatCount(g.sessionCount, 'Session', 'Sessions')}
              </span>
              <span className="top-bar">
                <span style={{ width: `${topBarWidth(g.totalSeconds, first)}%` }} />
              </span>
            </span>
            <span className="top-time num">{formatDuration(g.totalSeconds)}</span>
          </button>
        </li>
      ))}
    </ol>
  );
}
