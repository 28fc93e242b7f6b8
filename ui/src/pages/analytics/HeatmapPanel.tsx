// The last twelve months as a calendar of week columns; a click on a day opens its sessions.
import { useLayoutEffect, useRef, useState } from 'react';
import { Card, formatDuration, formatLongDay } from '../../components';
import { HEAT_COLOURS, HEAT_LEGEND, daysText, heatmapMonthLabels, sessionsText, weekColumns } from './analytics';
import type { HeatmapCell } from './types';

const WEEKDAY_LABELS = ['Mo', '', 'Mi', '', 'Fr', '', ''];

export function cellLabel(cell: HeatmapCell): string {
  return `${formatLongDay(cell.date)}: ${cell.seconds > 0 ? formatDuration(cell.seconds) : 'nicht gespielt'}`;
}

function footerText(cell: HeatmapCell | undefined): string {
  if (!cell) return 'Tag anklicken, um seine Sessions zu sehen';
  const detail = cell.seconds > 0 ? `${formatDuration(cell.seconds)} · ${sessionsText(cell.sessions)}` : 'Nicht gespielt';
  return `${formatLongDay(cell.date)} · ${detail}`;
}

export function HeatmapPanel({ cells, selected, onSelect }: { cells: HeatmapCell[]; selected: string | null; onSelect: (date: string | null) => void }) {
  const [pointed, setPointed] = useState<string | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const columns = weekColumns(cells);
  const months = heatmapMonthLabels(columns);
  const playedDays = cells.filter((c) => c.seconds > 0).length;
  const byDate = new Map(cells.map((c) => [c.date, c]));
  const shown = byDate.get(pointed ?? '') ?? byDate.get(selected ?? '');

  // The newest week is at the right end.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el) el.scrollLeft = el.scrollWidth;
  }, [columns.length]);

  return (
    <Card title="Aktivität" subtitle={`Letzte 12 Monate · ${daysText(playedDays)} mit Spielzeit`}>
      <div className="an-heat-block">
        <div className="an-heat">
          <div className="an-heat-days" aria-hidden>
            {WEEKDAY_LABELS.map((d, i) => (
              <span key={i}>{d}</span>
            ))}
          </div>
          <div className="an-heat-scroll" ref={scroller}>
            <div className="an-heat-months" aria-hidden>
              {months.map((m, i) => (
                <span key={i}>{m}</span>
              ))}
            </div>
            <div className="an-heat-grid" onMouseLeave={() => setPointed(null)}>
              {columns.map((column) => (
                <div className="an-heat-col" key={column[0].date}>
                  {column.map((cell) => (
                    <button
                      key={cell.date}
                      type="button"
                      className={'an-heat-cell' + (cell.date === selected ? ' is-selected' : '')}
                      style={{ background: HEAT_COLOURS[cell.level] ?? HEAT_COLOURS[0] }}
                      aria-label={cellLabel(cell)}
                      aria-pressed={cell.date === selected}
                      data-date={cell.date}
                      onMouseEnter={() => setPointed(cell.date)}
                      onFocus={() => setPointed(cell.date)}
                      onBlur={() => setPointed(null)}
                      onClick={() => onSelect(cell.date === selected ? null : cell.date)}
                    />
                  ))}
                </div>
              ))}
            </div>
          </div>
        </div>
        <div className="an-heat-foot">
          <span className="an-heat-info">{footerText(shown)}</span>
          <span className="an-heat-legend">
            {HEAT_LEGEND.map((l, level) => (
              <span key={level} className="an-heat-legend-item" data-tip={l.full}>
                <i style={{ background: HEAT_COLOURS[level] }} />
                {l.short}
              </span>
            ))}
          </span>
        </div>
      </div>
    </Card>
  );
}
