// "Beginn" and "Ende" inputs with the resulting duration.
import { useId } from 'react';
import { formatDuration, unixNow } from '../../components';
import { fromLocalInput, toLocalInput } from './sessionTimes';

export function SessionTimesFields({
  start,
  end,
  onStart,
  onEnd,
  disabled,
}: {
  start: string;
  end: string;
  onStart: (v: string) => void;
  onEnd: (v: string) => void;
  disabled?: boolean;
}) {
  const id = useId();
  const max = toLocalInput(unixNow());
  const a = fromLocalInput(start);
  const b = fromLocalInput(end);
  const diff = a !== null && b !== null ? b - a : 0;
  return (
    <div className="times">
      <div className="times-row">
        <label className="field" htmlFor={`${id}-start`}>
          <span className="field-label">Beginn</span>
          <input id={`${id}-start`} type="datetime-local" value={start} max={max} disabled={disabled} onChange={(e) => onStart(e.target.value)} />
        </label>
        <label className="field" htmlFor={`${id}-end`}>
          <span className="field-label">Ende</span>
          <input id={`${id}-end`} type="datetime-local" value={end} max={max} disabled={disabled} onChange={(e) => onEnd(e.target.value)} />
        </label>
      </div>
      <div className="times-duration">
        Dauer: <strong>{diff > 0 ? formatDuration(diff) : '–'}</strong>
      </div>
    </div>
  );
}
