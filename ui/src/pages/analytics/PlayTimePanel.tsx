// Play time per day, week or month of the range: a bar chart of hours or a table.
import { useId, useState } from 'react';
import { ChartColumn, Table2 } from 'lucide-react';
import { Bar, BarChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { Card, EmptyState, Select, formatDuration } from '../../components';
import { MAX_CHART_BARS, UNIT_CHOICES, UNIT_SUBTITLES, bucketTitle, formatNumber, playedText, sessionsText, xAxisLabel, yAxisLabeller, yAxisTicks, type ChartUnit } from './analytics';
import type { PeriodBucket } from './types';

interface Point {
  bucket: PeriodBucket;
  label: string;
  hours: number;
}

export function PlayTimePanel({
  unit,
  buckets,
  onUnit,
}: {
  unit: ChartUnit;
  buckets: Record<ChartUnit, PeriodBucket[]>;
  onUnit: (unit: ChartUnit) => void;
}) {
  const [asTable, setAsTable] = useState(false);
  const list = buckets[unit];
  const played = list.some((b) => b.seconds > 0);
  // A unit with too many bars for a chart is offered as a table only.
  const chartable = list.length <= MAX_CHART_BARS;
  const table = asTable || !chartable;
  const toggleTitle = table ? 'Als Diagramm anzeigen' : 'Als Tabelle anzeigen';
  return (
    <Card
      title="Spielzeit"
      subtitle={UNIT_SUBTITLES[unit]}
      action={
        <div className="an-panel-tools">
          <Select label="Zeiteinheit" value={unit} options={UNIT_CHOICES} onChange={onUnit} />
          <button
            type="button"
            className="an-icon-button"
            data-tip={toggleTitle}
            aria-label={toggleTitle}
            aria-pressed={table}
            disabled={!chartable}
            onClick={() => setAsTable((t) => !t)}
          >
            {table ? <ChartColumn size={15} aria-hidden /> : <Table2 size={15} aria-hidden />}
          </button>
        </div>
      }
    >
      {!played ? (
        <EmptyState
          compact
          icon={ChartColumn}
          title="Hier ist es noch ruhig"
          description="In diesem Zeitraum gibt es noch keine Spielzeit. Sobald du spielst, füllt sich das Diagramm von selbst."
        />
      ) : table ? (
        <BucketTable unit={unit} buckets={list} />
      ) : (
        <BucketChart unit={unit} buckets={list} />
      )}
    </Card>
  );
}

function BucketChart({ unit, buckets }: { unit: ChartUnit; buckets: PeriodBucket[] }) {
  const gradient = useId().replace(/:/g, '');
  const points: Point[] = buckets.map((b) => ({ bucket: b, label: xAxisLabel(unit, b), hours: b.seconds / 3600 }));
  const maxHours = Math.max(0, ...points.map((p) => p.hours));
  const ticks = yAxisTicks(maxHours);
  return (
    <div className="an-chart" data-bars={points.length}>
      <ResponsiveContainer width="100%" height={260}>
        <BarChart data={points} barCategoryGap="22%" margin={{ top: 8, right: 4, bottom: 0, left: 0 }}>
          <defs>
            <linearGradient id={gradient} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor="#b9a6ff" stopOpacity={0.55} />
              <stop offset="100%" stopColor="#8975D6" stopOpacity={0.55} />
            </linearGradient>
          </defs>
          <CartesianGrid vertical={false} stroke="#262731" />
          <XAxis
            dataKey="label"
            tick={{ fill: '#85838F', fontSize: 11.5 }}
            tickLine={false}
            axisLine={{ stroke: '#262731' }}
            interval="preserveStartEnd"
            minTickGap={12}
          />
          <YAxis
            ticks={ticks}
            domain={[0, ticks[ticks.length - 1]]}
            interval={0}
            tickFormatter={yAxisLabeller(maxHours)}
            tick={{ fill: '#85838F', fontSize: 11.5 }}
            tickLine={false}
            axisLine={false}
            width={56}
          />
          <Tooltip
            cursor={{ fill: '#ffffff08' }}
            content={({ active, payload }) => <BucketTooltip active={active} point={payload?.[0]?.payload as Point | undefined} unit={unit} />}
            isAnimationActive={false}
          />
          <Bar dataKey="hours" fill={`url(#${gradient})`} radius={[5, 5, 0, 0]} maxBarSize={24} isAnimationActive={false} />
        </BarChart>
      </ResponsiveContainer>
    </div>
  );
}

function BucketTooltip({ active, point, unit }: { active?: boolean; point: Point | undefined; unit: ChartUnit }) {
  if (!active || !point) return null;
  const { bucket } = point;
  return (
    <div className="an-tooltip">
      <div className="an-tooltip-title">{bucketTitle(unit, bucket)}</div>
      <div className="an-tooltip-value">{playedText(bucket.seconds)}</div>
      {bucket.sessions > 0 && <div className="an-tooltip-hint">{sessionsText(bucket.sessions)}</div>}
    </div>
  );
}

function BucketTable({ unit, buckets }: { unit: ChartUnit; buckets: PeriodBucket[] }) {
  const rows = [...buckets].reverse();
  return (
    <div className="an-table-wrap">
      <table className="an-table">
        <thead>
          <tr>
            <th>Zeitraum</th>
            <th className="num">Spielzeit</th>
            <th className="num">Sessions</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((b) => (
            <tr key={b.date}>
              <td>{bucketTitle(unit, b)}</td>
              <td className="num">{b.seconds > 0 ? formatDuration(b.seconds) : '–'}</td>
              <td className="num">{b.sessions > 0 ? formatNumber(b.sessions) : '–'}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
