// One library title as a cover card (grid) or as a row (list).
import { memo } from 'react';
import type { GameEntry } from '../../bridge';
import { CoverImage, formatCount, formatDayLabel, formatDuration } from '../../components';
import { PlatformMarks } from '../PlatformMarks';
import { deviceList } from '../platforms';
import { playStatusLabels, stateWord } from './library';

const dimmed = (g: GameEntry) => g.ignored || g.installStatus === 'uninstalled';

interface ItemProps {
  game: GameEntry;
  /** Place in the shown list; the list's keyboard walk goes by it. */
  index: number;
  running: boolean;
  onOpen: (titleId: number) => void;
}

// Memoised: scrolling draws the list again, and only the rows coming into view are new.
export const GameCard = memo(function GameCard({ game, index, running, onOpen }: ItemProps) {
  const status = game.playStatus ? playStatusLabels[game.playStatus] : undefined;
  const word = stateWord(game);
  return (
    <button type="button" className="gcard" data-tip={game.name} data-index={index} data-title={game.titleId} onClick={() => onOpen(game.titleId)}>
      <div className={'gcard-cover' + (dimmed(game) ? ' is-dim' : '') + (running ? ' is-running' : '')}>
        <CoverImage art={game.art} name={game.name} />
        <PlatformMarks platforms={game.platforms} onCover />
        {status && <span className={`gcard-status tone-${status.tone}`}>{status.label}</span>}
      </div>
      <div className="gcard-name">{game.name}</div>
      <div className="gcard-meta">
        {running ? (
          <span className="is-live">
            <span className="live-dot" aria-hidden /> Läuft gerade
          </span>
        ) : (
          <>
            <strong>{game.totalSeconds > 0 ? formatDuration(game.totalSeconds) : 'Nicht gespielt'}</strong>
            {' · '}
            {word ?? deviceList(game)}
          </>
        )}
      </div>
    </button>
  );
});

function rowMeta(game: GameEntry, running: boolean) {
  if (running) return <span className="is-live">Läuft gerade</span>;
  if (game.playStatus && playStatusLabels[game.playStatus]) return playStatusLabels[game.playStatus].label;
  if (game.ignored) return 'Ignoriert';
  if (game.installStatus === 'uninstalled') return 'Nicht installiert';
  return formatCount(game.sessionCount, 'Session', 'Sessions');
}

export const GameRow = memo(function GameRow({ game, index, count, running, onOpen }: ItemProps & { count: number }) {
  return (
    <div role="listitem" aria-posinset={index + 1} aria-setsize={count}>
      <button
        type="button"
        className={'grow' + (dimmed(game) ? ' is-dim' : '')}
        data-index={index}
        data-title={game.titleId}
        onClick={() => onOpen(game.titleId)}
      >
        <span className="grow-cover">
          <CoverImage art={game.art} name={game.name} />
        </span>
        <span className="grow-main">
          <span className="grow-name">{game.name}</span>
          <span className="grow-meta">{rowMeta(game, running)}</span>
        </span>
        <span className="lib-col-wide">
          <PlatformMarks platforms={game.platforms} />
        </span>
        <span className="lib-col-wide grow-last">{game.lastPlayedAt != null ? formatDayLabel(game.lastPlayedAt) : '–'}</span>
        <span className="lib-right num grow-time">{game.totalSeconds > 0 ? formatDuration(game.totalSeconds) : '–'}</span>
      </button>
    </div>
  );
});
