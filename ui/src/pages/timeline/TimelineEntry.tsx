// One session row: times, marker on the day line, cover, name with its markers, duration.
import type { SessionRecord } from '../../bridge';
import { CoverImage, PlatformMark, Ticking, formatDate, formatDuration, formatTime, isPlatformKey, platformLongLabel } from '../../components';
import { rowMarkers, sameLocalDay, shownDuration } from './timeline';

export function TimelineEntry({ row, onOpen }: { row: SessionRecord; onOpen: (row: SessionRecord) => void }) {
  const running = row.status === 'active';
  const end = row.endedAt ?? row.lastSeenAt;
  return (
    <button type="button" className={'tl-row' + (running ? ' is-running' : '')} onClick={() => onOpen(row)}>
      <span className="tl-time">
        <strong className="num">{formatTime(row.startedAt)}</strong>
        <span className="tl-end">
          {running ? (
            'läuft'
          ) : (
            <>
              bis {row.endedAt == null ? '~' : ''}
              {formatTime(end)}
              {!sameLocalDay(row.startedAt, end) && (
                <sup className="tl-plus" data-tip={`endet am ${formatDate(end)}`}>
                  +1
                </sup>
              )}
            </>
          )}
        </span>
      </span>
      <span className="tl-marker" aria-hidden>
        <span className={running ? 'tl-dot tl-dot-live' : 'tl-dot'} />
      </span>
      <span className="tl-cover">
        <CoverImage art={row.art} name={row.gameName} />
      </span>
      <span className="tl-main">
        <span className="tl-name">{row.gameName}</span>
        <span className="tl-meta">
          {isPlatformKey(row.platform) && (
            <span className={`tl-glyph pmark-${row.platform}`}>
              <PlatformMark platform={row.platform} size={11} />
            </span>
          )}
          {platformLongLabel(row.platform, row.device)}
          {rowMarkers(row).map((m) => (
            <span key={m.text} data-tip={m.tip}>
              {m.text}
            </span>
          ))}
        </span>
      </span>
      <span className="tl-duration num">
        {row.status === 'active' ? <Ticking>{(now) => formatDuration(shownDuration(row, now))}</Ticking> : formatDuration(shownDuration(row, 0))}
      </span>
    </button>
  );
}
