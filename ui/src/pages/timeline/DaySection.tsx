// One local day of the journal: a sticky head with count and total, and the day's rows.
import type { SessionRecord } from '../../bridge';
import { formatCount, formatDuration } from '../../components';
import { TimelineEntry } from './TimelineEntry';
import { dayLabel, longDate, shownDuration } from './timeline';

export function DaySection({ rows, now, onOpen }: { rows: SessionRecord[]; now: number; onOpen: (row: SessionRecord) => void }) {
  const first = rows[0].startedAt;
  const label = dayLabel(first);
  const total = rows.reduce((sum, r) => sum + shownDuration(r, now), 0);
  return (
    <section className="tl-day">
      <header className="tl-day-head">
        <h2 className="tl-day-label">
          {label}
          {(label === 'Heute' || label === 'Gestern') && <span className="tl-day-date">{longDate(first)}</span>}
        </h2>
        <span className="tl-day-sum">
          {formatCount(rows.length, 'Session', 'Sessions')} · <strong>{formatDuration(total)}</strong>
        </span>
      </header>
      <div className="tl-day-card">
        <span className="tl-line" aria-hidden />
        {rows.map((r) => (
          <TimelineEntry key={r.id} row={r} now={now} onOpen={onOpen} />
        ))}
      </div>
    </section>
  );
}
