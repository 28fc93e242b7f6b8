// One local day of the journal: a sticky head with count and total, and the day's rows.
import type { SessionRecord } from '../../bridge';
import { Ticking, formatCount, formatDuration } from '../../components';
import { TimelineEntry } from './TimelineEntry';
import { dayLabel, longDate, shownDuration } from './timeline';

export function DaySection({ rows, onOpen }: { rows: SessionRecord[]; onOpen: (row: SessionRecord) => void }) {
  const first = rows[0].startedAt;
  const label = dayLabel(first);
  const running = rows.some((r) => r.status === 'active');
  const total = (now: number) => rows.reduce((sum, r) => sum + shownDuration(r, now), 0);
  return (
    <section className="tl-day">
      <header className="tl-day-head">
        <h2 className="tl-day-label">
          {label}
          {(label === 'Heute' || label === 'Gestern') && <span className="tl-day-date">{longDate(first)}</span>}
        </h2>
        <span className="tl-day-sum">
          {formatCount(rows.length, 'Session', 'Sessions')} · <strong>{running ? <Ticking>{(now) => formatDuration(total(now))}</Ticking> : formatDuration(total(0))}</strong>
        </span>
      </header>
      <div className="tl-day-card">
        <span className="tl-line" aria-hidden />
        {rows.map((r) => (
          <TimelineEntry key={r.id} row={r} onOpen={onOpen} />
        ))}
      </div>
    </section>
  );
}
