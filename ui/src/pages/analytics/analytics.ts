// What the analytics page derives from the report and from its own choices: the range and its
// stored values, the chart unit, trend texts, labels of axes, buckets and heat-map months.
import { formatCount, formatNumber, formatShare, formatDayMonth, formatDuration, formatMonthLong, formatMonthShort, formatShortDate, isoWeek, parseDay, readStoredChoice, storeChoice } from '../../components';
import type { Trend } from '../../components';
import type { AnalyticsComparison, PeriodBucket } from './types';

export type RangeKey = 'today' | 'last7' | 'last30' | 'week' | 'month' | 'year' | 'all' | 'custom';

export const RANGE_CHOICES: { value: RangeKey; label: string }[] = [
  { value: 'today', label: 'Heute' },
  { value: 'last7', label: 'Letzte 7 Tage' },
  { value: 'last30', label: 'Letzte 30 Tage' },
  { value: 'week', label: 'Diese Woche' },
  { value: 'month', label: 'Dieser Monat' },
  { value: 'year', label: 'Dieses Jahr' },
  { value: 'all', label: 'Gesamte Zeit' },
  { value: 'custom', label: 'Eigener Zeitraum' },
];
const RANGE_KEYS = RANGE_CHOICES.map((c) => c.value);

export const STORAGE = {
  range: 'orrelin.analytics.range',
  start: 'orrelin.analytics.start',
  end: 'orrelin.analytics.end',
} as const;

/** Four digits, "-", two digits, "-", two digits. */
export const isDateText = (text: unknown): text is string => typeof text === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(text);

const pad2 = (n: number) => String(n).padStart(2, '0');
export const dateText = (d: Date) => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
export const addDays = (d: Date, days: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + days);

export function readStoredRange(): RangeKey {
  return readStoredChoice<RangeKey>(STORAGE.range, RANGE_KEYS, 'last30');
}

function readStoredText(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** The stored custom dates, else the 14 days up to today. */
export function readStoredDates(today: Date): { start: string; end: string } {
  const start = readStoredText(STORAGE.start);
  const end = readStoredText(STORAGE.end);
  return {
    start: isDateText(start) ? start : dateText(addDays(today, -13)),
    end: isDateText(end) ? end : dateText(today),
  };
}

export const storeValue = storeChoice;

// ---- chart unit -------------------------------------------------------------

export type ChartUnit = 'day' | 'week' | 'month';

export const UNIT_CHOICES: { value: ChartUnit; label: string }[] = [
  { value: 'day', label: 'Tag' },
  { value: 'week', label: 'Woche' },
  { value: 'month', label: 'Monat' },
];

export const UNIT_SUBTITLES: Record<ChartUnit, string> = { day: 'Pro Tag', week: 'Pro Woche', month: 'Pro Monat' };

export function chartUnit(range: RangeKey, dayCount: number, override: ChartUnit | null): ChartUnit {
  if (override) return override;
  if (range === 'year') return 'week';
  if (dayCount <= 62) return 'day';
  if (dayCount <= 400) return 'week';
  return 'month';
}

/** More bars than this are not drawn as a chart; such a unit is offered only as a table. */
export const MAX_CHART_BARS = 600;

// ---- trends -----------------------------------------------------------------

export function comparisonLabel(range: RangeKey): string {
  switch (range) {
    case 'today':
      return 'gestern bis jetzt';
    case 'week':
      return 'Vorwoche bis jetzt';
    case 'month':
      return 'Vormonat, gleiche Tage';
    case 'year':
      return 'Vorjahr, gleiche Tage';
    default:
      return 'Zeitraum davor';
  }
}

export { formatNumber } from '../../components/format';

/** The trend of a key figure against the previous period, or null without one. */
export function trend(
  range: RangeKey,
  comparison: AnalyticsComparison | null | undefined,
  current: number,
  previous: number,
  format: (n: number) => string,
): Trend | null {
  if (!comparison) return null;
  const label = comparisonLabel(range);
  const title = `Vergleich mit ${formatShortDate(comparison.startDate)} bis ${formatShortDate(comparison.endDate)}`;
  const difference = current - previous;
  if (difference === 0) return { direction: 'flat', text: `wie ${label}`, title };
  const sign = difference > 0 ? '+' : '−';
  const percent = previous > 0 ? ` (${sign}${Math.round((Math.abs(difference) / previous) * 100)} %)` : '';
  return {
    direction: difference > 0 ? 'up' : 'down',
    text: `${sign}${format(Math.abs(difference))}${percent} ggü. ${label}`,
    title,
  };
}

// ---- heat map -----------------------------------------------------------------

// The month as it stands in a date ("Jan.", "März"), not the stand-alone form ("Jan", "Mär").
const fmtDayMonthShort = new Intl.DateTimeFormat('de-DE', { day: 'numeric', month: 'short' });
const shortMonthName = (date: Date) => fmtDayMonthShort.formatToParts(date).find((p) => p.type === 'month')?.value ?? '';

/** Groups the cells into week columns of seven (the map starts on a Monday). */
export function weekColumns<T>(cells: readonly T[]): T[][] {
  const columns: T[][] = [];
  for (let i = 0; i < cells.length; i += 7) columns.push(cells.slice(i, i + 7));
  return columns;
}

/** Per column the short month name above it, or null. */
export function heatmapMonthLabels(columns: readonly (readonly { date: string }[])[]): (string | null)[] {
  const monthOf = (c: readonly { date: string }[]) => c[0]?.date.slice(0, 7) ?? '';
  let last = -Infinity;
  return columns.map((column, i) => {
    if (i > 0 && monthOf(column) === monthOf(columns[i - 1])) return null;
    if (i - last < 3) return null;
    if (i === columns.length - 1) return null;
    if (i === 0 && columns.length > 1 && monthOf(columns[1]) !== monthOf(column)) return null;
    last = i;
    return shortMonthName(parseDay(column[0].date));
  });
}

export const HEAT_COLOURS = ['#22232d', '#3f3670', '#6555a6', '#9d8ae0'];
export const HEAT_LEGEND = [
  { short: 'Nicht gespielt', full: 'Nicht gespielt' },
  { short: 'Wenig', full: 'Wenig · unter 1 Std.' },
  { short: 'Mittel', full: 'Mittel · 1 bis 3 Std.' },
  { short: 'Viel', full: 'Viel · ab 3 Std.' },
];

export const sessionsText = (n: number) => formatCount(n, 'Session', 'Sessions');
export const daysText = (n: number) => formatCount(n, 'Tag', 'Tage');

// ---- bar chart ------------------------------------------------------------------

/**
 * The y-axis labels of a chart whose tallest bar is `maxHours`: all in minutes while every bar
 * is under an hour, else all in hours, so one axis never mixes the two.
 */
export function yAxisLabeller(maxHours: number): (hours: number) => string {
  const inMinutes = maxHours < 1;
  return (hours) => {
    if (hours === 0) return '0';
    return inMinutes ? `${formatNumber(Math.round(hours * 60))} Min.` : `${formatShare(hours)} h`;
  };
}

// Steps between ticks, in the axis's unit: minutes below an hour, else whole hours.
const MINUTE_STEPS = [1, 2, 5, 10, 15, 20, 30];
const HOUR_STEPS = [1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 2500, 5000, 10_000];
const MAX_TICK_STEPS = 5;

/**
 * The y-axis ticks, in hours, of a chart whose tallest bar is `maxHours`: whole, evenly spaced
 * minutes or hours from 0 up to the first tick at or above the tallest bar, at most six ticks.
 * The charting library's own ticks are even in hours, which as minutes are uneven (1.2, 2.4 …)
 * and round into labels such as 0, 1, 2, 4, 5 Min.
 */
export function yAxisTicks(maxHours: number): number[] {
  const inMinutes = maxHours < 1;
  const perHour = inMinutes ? 60 : 1;
  const top = Math.max(0, maxHours) * perHour;
  const steps = inMinutes ? MINUTE_STEPS : HOUR_STEPS;
  const step = steps.find((s) => Math.ceil(top / s) <= MAX_TICK_STEPS) ?? Math.ceil(top / MAX_TICK_STEPS);
  const count = Math.max(1, Math.ceil(top / step));
  return Array.from({ length: count + 1 }, (_, i) => (i * step) / perHour);
}

export function xAxisLabel(unit: ChartUnit, bucket: PeriodBucket): string {
  if (unit === 'day') return formatDayMonth(bucket.date);
  if (unit === 'week') return `KW ${isoWeek(bucket.date)}`;
  return formatMonthShort(bucket.date);
}

/** The bucket's name in the tooltip and the table. */
export function bucketTitle(unit: ChartUnit, bucket: PeriodBucket): string {
  if (unit === 'day') return formatShortDate(bucket.date);
  if (unit === 'month') return formatMonthLong(bucket.date);
  return `KW ${isoWeek(bucket.date)} · ${formatDayMonth(bucket.date)} bis ${formatDayMonth(bucket.endDate)}`;
}

export const playedText = (seconds: number) => (seconds > 0 ? formatDuration(seconds) : 'Nicht gespielt');

// ---- shares and labels -------------------------------------------------------------

export const shareText = (share: number) => `${formatShare(share)} %`;

export function platformName(platform: string): string {
  switch (platform) {
    case 'steam':
      return 'Steam';
    case 'epic':
      return 'Epic Games';
    case 'psn':
      return 'PlayStation';
    default:
      return platform;
  }
}

export function platformListName(platform: string): string {
  switch (platform) {
    case 'steam':
      return 'PC · Steam';
    case 'epic':
      return 'PC · Epic Games';
    case 'psn':
      return 'PlayStation';
    default:
      return platform;
  }
}

/** The page subtitle: the range's dates, or the general line without data. */
export function rangeSubtitle(report: { hasData: boolean; range: { startDate: string; endDate: string } } | undefined): string {
  if (!report || !report.hasData) return 'Auswertungen deiner Spielzeit';
  const { startDate, endDate } = report.range;
  if (startDate === endDate) return formatShortDate(endDate);
  return `${formatShortDate(startDate)} bis ${formatShortDate(endDate)}`;
}
