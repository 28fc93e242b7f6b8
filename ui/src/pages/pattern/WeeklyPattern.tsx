// Heat map of play time by weekday and hour with a one-line summary.
import { formatDuration } from '../../components';
import type { ActivityPattern } from '../types';
import { SHADE_COLOURS, WEEKDAYS_LONG, WEEKDAYS_SHORT, capitalise, hourRange, patternSummary, shadeLevel } from './pattern';
import './pattern.css';

const HOURS = Array.from({ length: 24 }, (_, h) => h);

export function WeeklyPattern({ pattern, compact, periodLabel }: { pattern: ActivityPattern; compact?: boolean; periodLabel?: string }) {
  const label = periodLabel ?? `in den letzten ${pattern.days} Tagen`;
  if (!(pattern.totalSeconds > 0)) {
    return (
      <p className="wp-empty">
        {capitalise(label)} wurde noch nichts aufgezeichnet. Sobald du spielst, erscheint hier dein Wochenrhythmus.
      </p>
    );
  }
  const { day, hour, busiestDay } = patternSummary(pattern.matrix);
  return (
    <div className={'wp' + (compact ? ' wp-compact' : '')}>
      <div className="wp-grid" role="img" aria-label={`Spielzeit nach Wochentag und Uhrzeit, ${label}`}>
        <span />
        {HOURS.map((h) => (
          <span key={h} className="wp-hour">
            {h % 6 === 0 ? h : ''}
          </span>
        ))}
        {WEEKDAYS_SHORT.map((short, d) => (
          <WeekRow key={short} day={d} row={pattern.matrix[d] ?? []} largest={pattern.maxSeconds} />
        ))}
      </div>
      <div className="wp-foot">
        <span className="wp-summary">
          Am häufigsten:{' '}
          <strong>
            {WEEKDAYS_LONG[day]}, {hourRange(hour)}
          </strong>
          {!compact && (
            <>
              {' · aktivster Tag: '}
              <strong>{WEEKDAYS_LONG[busiestDay]}</strong>
            </>
          )}
        </span>
        <span className="wp-legend" aria-hidden>
          weniger <i style={{ background: SHADE_COLOURS[1] }} />
          <i style={{ background: SHADE_COLOURS[2] }} />
          <i style={{ background: SHADE_COLOURS[3] }} /> mehr
        </span>
      </div>
    </div>
  );
}

function WeekRow({ day, row, largest }: { day: number; row: number[]; largest: number }) {
  return (
    <>
      <span className="wp-day">{WEEKDAYS_SHORT[day]}</span>
      {HOURS.map((h) => {
        const seconds = row[h] ?? 0;
        const level = shadeLevel(seconds, largest);
        return (
          <span
            key={h}
            className="wp-cell"
            data-level={level}
            style={{ background: SHADE_COLOURS[level] }}
            data-tip={`${WEEKDAYS_LONG[day]}, ${hourRange(h)}: ${seconds > 0 ? formatDuration(seconds) : 'nicht gespielt'}`}
          />
        );
      })}
    </>
  );
}
