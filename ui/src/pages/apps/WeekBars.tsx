// The last seven days of application time as bars, today last.
import { formatDuration } from '../../components/format';
import { weekBarHeights } from './apps';
import type { AppUsageDay } from './types';

const weekday = new Intl.DateTimeFormat('de-DE', { weekday: 'short' });

export function WeekBars({ days }: { days: AppUsageDay[] }) {
  const heights = weekBarHeights(days);
  return (
    <div className="app-week" role="img" aria-label="App-Zeit der letzten 7 Tage">
      {days.map((d, i) => {
        const today = i === days.length - 1;
        return (
          <div className={'app-week-day' + (today ? ' is-today' : '')} key={d.dayStart}>
            <div className="app-week-track" data-tip={formatDuration(d.seconds)}>
              <div className="app-week-bar" style={{ height: `${heights[i]}%` }} />
            </div>
            <div className="app-week-label">{today ? 'Heute' : weekday.format(new Date(d.dayStart * 1000))}</div>
          </div>
        );
      })}
    </div>
  );
}
