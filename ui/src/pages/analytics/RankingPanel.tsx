// The titles of the range, most played first.
import { useState } from 'react';
import { Gamepad2 } from 'lucide-react';
import { Card, CoverImage, EmptyState, formatDuration } from '../../components';
import type { Navigate } from '../../shell/pages';
import { formatNumber, platformName, shareText } from './analytics';
import type { TopGame } from './types';

/** Rows shown before the rest is asked for: a long history can rank thousands of titles. */
export const RANKING_FIRST_ROWS = 20;

export function RankingPanel({ games, onNavigate }: { games: TopGame[]; onNavigate: Navigate }) {
  const [all, setAll] = useState(false);
  const shown = all ? games : games.slice(0, RANKING_FIRST_ROWS);
  return (
    <Card title="Meistgespielte Spiele" subtitle="Im gewählten Zeitraum, nach Spielzeit" padded={games.length === 0}>
      {games.length === 0 ? (
        <EmptyState compact icon={Gamepad2} title="Noch kein Spiel in diesem Zeitraum" description="Sobald du spielst, entsteht hier deine Rangliste." />
      ) : (
        <>
          <table className="an-table an-ranking">
            <thead>
              <tr>
                <th className="an-rank">#</th>
                <th>Spiel</th>
                <th className="num">Spielzeit</th>
                <th className="num">Sessions</th>
                <th className="num">Ø Session</th>
                <th className="an-share-col">Anteil</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((g, i) => (
                <tr key={g.titleId}>
                  <td className="an-rank num">{i + 1}</td>
                  <td>
                    <TitleCell game={g} onNavigate={onNavigate} />
                  </td>
                  <td className="num">{formatDuration(g.seconds)}</td>
                  <td className="num">{formatNumber(g.sessions)}</td>
                  <td className="num">{formatDuration(g.averageSessionSeconds)}</td>
                  <td className="an-share-col">
                    <div className="an-share">
                      <div className="an-share-track">
                        <div className="an-share-fill" style={{ width: `${Math.min(100, Math.max(1, g.share))}%` }} />
                      </div>
                      <span className="num">{shareText(g.share)}</span>
                    </div>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          {games.length > RANKING_FIRST_ROWS && (
            <button type="button" className="an-more" onClick={() => setAll((a) => !a)}>
              {all ? 'Weniger anzeigen' : `Alle ${formatNumber(games.length)} Spiele anzeigen`}
            </button>
          )}
        </>
      )}
    </Card>
  );
}

function TitleCell({ game, onNavigate }: { game: TopGame; onNavigate: Navigate }) {
  const content = (
    <>
      <CoverImage art={game.art} name={game.name} className="an-cover" />
      <span className="an-title-text">
        <span className="an-title-name">{game.name}</span>
        {game.platforms.length > 1 && (
          <span className="an-title-platforms">
            {game.platforms.map((p) => `${platformName(p.platform)} ${formatDuration(p.seconds)}`).join(' · ')}
          </span>
        )}
      </span>
    </>
  );
  // A session without a title has no title page.
  if (game.titleId <= 0) return <span className="an-title">{content}</span>;
  return (
    <button type="button" className="an-title an-link" onClick={() => onNavigate({ name: 'game', titleId: game.titleId })}>
      {content}
    </button>
  );
}
