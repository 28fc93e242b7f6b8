// The first row of recently played titles as cover tiles.
import type { GameEntry } from '../../bridge';
import { CoverImage, formatDuration, formatRelativeDay } from '../../components';
import type { Navigate } from '../../shell/pages';
import { PlatformMarks } from '../PlatformMarks';
import { deviceList } from '../platforms';
import { recentShelf } from './dashboard';

export function RecentShelf({ games, activeTitles, onNavigate }: { games: GameEntry[]; activeTitles: Set<number>; onNavigate: Navigate }) {
  const tiles = recentShelf(games);
  if (tiles.length === 0) return <p className="dash-empty">Sobald du spielst, erscheinen deine Spiele hier.</p>;
  return (
    <div className="shelf">
      {tiles.map((g) => {
        const live = activeTitles.has(g.titleId);
        return (
          <button key={g.titleId} type="button" className="shelf-tile" data-tip={g.name} onClick={() => onNavigate({ name: 'game', titleId: g.titleId })}>
            <div className="shelf-cover">
              <CoverImage art={g.art} name={g.name} />
              <PlatformMarks platforms={g.platforms} onCover />
            </div>
            <div className="shelf-name">{g.name}</div>
            <div className="shelf-meta">
              {live ? <span className="is-live">Läuft gerade</span> : g.lastPlayedAt != null ? formatRelativeDay(g.lastPlayedAt) : ''}
              {' · '}
              {deviceList(g)}
            </div>
            <div className="shelf-total">{g.totalSeconds > 0 ? formatDuration(g.totalSeconds) : 'Noch keine Spielzeit'}</div>
          </button>
        );
      })}
    </div>
  );
}
