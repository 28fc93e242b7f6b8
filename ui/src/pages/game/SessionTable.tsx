// Every session of the title, a page of rows at a time; a running one ticks.
import { useState } from 'react';
import { ChevronLeft, ChevronRight } from 'lucide-react';
import type { SessionRecord } from '../../bridge';
import { Alert, PlatformChip, StatusPill, formatNumber, formatDate, formatDuration, formatTime, Ticking } from '../../components';
import { useTitleSessions } from '../data';

/** Rows drawn and asked for at once (the detail brings the first page of this size); a title with
 * years of history would otherwise send and draw thousands. */
export const SESSION_PAGE_SIZE = 50;

function StatusCell({ session }: { session: SessionRecord }) {
  const status =
    session.status === 'active' ? (
      <StatusPill tone="accent">Läuft</StatusPill>
    ) : session.status === 'interrupted' ? (
      <StatusPill tone="warning">Unterbrochen</StatusPill>
    ) : (
      'Beendet'
    );
  return (
    <>
      {status}
      {session.source === 'manual' && (
        <span className="st-mark" data-tip="Von Hand eingetragen">
          manuell
        </span>
      )}
      {session.editedAt != null && (
        <span className="st-mark" data-tip="Von Hand korrigiert">
          bearbeitet
        </span>
      )}
    </>
  );
}

export function SessionTable({
  titleId,
  newest,
  total,
  onChoose,
}: {
  titleId: number;
  /** The first page, from the title's detail. */
  newest: SessionRecord[];
  total: number;
  onChoose: (s: SessionRecord) => void;
}) {
  const [page, setPage] = useState(0);
  const pages = Math.max(1, Math.ceil(total / SESSION_PAGE_SIZE));
  // A reload with fewer sessions keeps the reader on the last page that still exists.
  const wanted = Math.min(page, pages - 1);
  const older = useTitleSessions(titleId, wanted * SESSION_PAGE_SIZE, SESSION_PAGE_SIZE);
  // The rows stay those of the page shown until the asked one arrives.
  const shown = wanted === 0 || !older.data || older.data.offset >= total ? { offset: 0, sessions: newest } : older.data;
  const shownPage = shown.offset / SESSION_PAGE_SIZE;
  const first = shown.offset;
  // Asking again for the page asked last (after a failure) reads it again.
  const go = (to: number) => (to === wanted ? older.reload() : setPage(to));
  const rows = shown.sessions;
  return (
    <>
      {older.error !== null && (
        <div className="st-error">
          <Alert tone="error">{older.error}</Alert>
        </div>
      )}
      <div className="st-wrap">
        <table className="st">
          <thead>
            <tr>
              <th>Datum</th>
              <th>Start</th>
              <th>Ende</th>
              <th className="st-right">Dauer</th>
              <th>Plattform</th>
              <th>Status</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((s) => {
              const running = s.status === 'active';
              return (
                <tr
                  key={s.id}
                  tabIndex={0}
                  className={running ? 'is-running' : undefined}
                  onClick={() => onChoose(s)}
                  onKeyDown={(e) => {
                    if (e.key !== 'Enter') return;
                    // The key's own keypress must not reach the dialog that opens now.
                    e.preventDefault();
                    onChoose(s);
                  }}
                >
                  <td>{formatDate(s.startedAt)}</td>
                  <td>{formatTime(s.startedAt)}</td>
                  <td>{s.endedAt != null ? formatTime(s.endedAt) : '–'}</td>
                  <td className="st-right num">
                    {running ? <Ticking>{(now) => formatDuration(Math.max(0, now - s.startedAt))}</Ticking> : formatDuration(s.durationSeconds)}
                  </td>
                  <td>
                    <PlatformChip platform={s.platform} device={s.device} estimated={s.source === 'estimated'} />
                  </td>
                  <td>
                    <StatusCell session={s} />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      {pages > 1 && (
        <nav className="st-pager" aria-label="Seiten des Sessionverlaufs">
          <span className="st-pager-range num">
            {formatNumber(first + 1)}–{formatNumber(first + rows.length)} von {formatNumber(total)}
          </span>
          <button type="button" className="st-pager-btn" disabled={shownPage === 0} onClick={() => go(shownPage - 1)}>
            <ChevronLeft size={15} aria-hidden />
            Neuere
          </button>
          <button type="button" className="st-pager-btn" disabled={shownPage >= pages - 1} onClick={() => go(shownPage + 1)}>
            Ältere
            <ChevronRight size={15} aria-hidden />
          </button>
        </nav>
      )}
    </>
  );
}
