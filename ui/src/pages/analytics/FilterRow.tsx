// The range select, the custom dates and the note that a new report is on its way.
import { useId } from 'react';
import { LoaderCircle } from 'lucide-react';
import { Select } from '../../components';
import { RANGE_CHOICES, isDateText, type RangeKey } from './analytics';

export function FilterRow({
  range,
  start,
  end,
  today,
  refreshing,
  onRange,
  onStart,
  onEnd,
}: {
  range: RangeKey;
  start: string;
  end: string;
  today: string;
  refreshing: boolean;
  onRange: (key: RangeKey) => void;
  onStart: (date: string) => void;
  onEnd: (date: string) => void;
}) {
  const labelId = useId();
  return (
    <div className="an-filter">
      <span className="an-range">
        <span id={labelId} className="an-range-label">Zeitraum</span>
        <Select labelledBy={labelId} value={range} options={RANGE_CHOICES} onChange={onRange} />
      </span>
      {range === 'custom' && (
        <div className="an-dates">
          <label className="an-date">
            <span>Beginn</span>
            <input type="date" aria-label="Beginn" value={start} max={end} onChange={(e) => isDateText(e.target.value) && onStart(e.target.value)} />
          </label>
          <span className="an-dates-sep">bis</span>
          <label className="an-date">
            <span>Ende</span>
            <input type="date" aria-label="Ende" value={end} min={start} max={today} onChange={(e) => isDateText(e.target.value) && onEnd(e.target.value)} />
          </label>
        </div>
      )}
      {refreshing && (
        <span className="an-refreshing" role="status">
          <LoaderCircle size={13} className="an-spin" aria-hidden />
          Aktualisiere …
        </span>
      )}
    </div>
  );
}
