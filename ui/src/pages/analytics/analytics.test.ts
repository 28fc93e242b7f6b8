import { describe, expect, it } from 'vitest';
import {
  STORAGE,
  bucketTitle,
  chartUnit,
  comparisonLabel,
  heatmapMonthLabels,
  readStoredDates,
  readStoredRange,
  shareText,
  trend,
  weekColumns,
  xAxisLabel,
  yAxisLabeller,
  yAxisTicks,
  type ChartUnit,
  type RangeKey,
} from './analytics';
import type { AnalyticsComparison } from './types';
import { streakDates } from './RecordsPanel';

const comparison: AnalyticsComparison = {
  startDate: '2025-03-03', endDate: '2025-03-09', playSeconds: 7200, sessionCount: 4, averageSessionSeconds: 1800, gamesPlayed: 2,
};
const hours = (s: number) => `${s / 3600} h`;

describe('chart unit', () => {
  it.each<[RangeKey, number, ChartUnit | null, ChartUnit]>([
    ['last30', 30, null, 'day'],
    ['custom', 62, null, 'day'],
    ['custom', 63, null, 'week'],
    ['custom', 400, null, 'week'],
    ['custom', 401, null, 'month'],
    ['all', 3000, null, 'month'],
    ['year', 20, null, 'week'],
    ['year', 300, 'day', 'day'],
    ['custom', 401, 'week', 'week'],
  ])('%s over %i days with %s picked: %s', (range, days, override, unit) => expect(chartUnit(range, days, override)).toBe(unit));
});

describe('trend texts', () => {
  it.each<[RangeKey, string]>([
    ['today', 'gestern bis jetzt'],
    ['week', 'Vorwoche bis jetzt'],
    ['month', 'Vormonat, gleiche Tage'],
    ['year', 'Vorjahr, gleiche Tage'],
    ['last7', 'Zeitraum davor'],
    ['last30', 'Zeitraum davor'],
    ['custom', 'Zeitraum davor'],
  ])('%s compares with %s', (range, label) => expect(comparisonLabel(range)).toBe(label));

  it('up, down, equal, and without a percentage when there was nothing before', () => {
    const title = 'Vergleich mit 3. März 2025 bis 9. März 2025';
    expect(trend('week', comparison, 10800, 7200, hours)).toEqual({ direction: 'up', text: '+1 h (+50 %) ggü. Vorwoche bis jetzt', title });
    expect(trend('last7', comparison, 3600, 7200, hours)).toEqual({ direction: 'down', text: '−1 h (−50 %) ggü. Zeitraum davor', title });
    expect(trend('month', comparison, 7200, 7200, hours)).toEqual({ direction: 'flat', text: 'wie Vormonat, gleiche Tage', title });
    expect(trend('today', comparison, 5, 0, String)).toEqual({ direction: 'up', text: '+5 ggü. gestern bis jetzt', title });
    expect(trend('last7', comparison, 1, 3, String)?.text).toBe('−2 (−67 %) ggü. Zeitraum davor');
    expect(trend('all', null, 5, 0, String)).toBeNull();
  });
});

describe('heat-map month labels', () => {
  const days = (first: string, count: number) => {
    const [y, m, d] = first.split('-').map(Number);
    return Array.from({ length: count }, (_, i) => {
      const t = new Date(y, m - 1, d + i);
      return { date: `${t.getFullYear()}-${String(t.getMonth() + 1).padStart(2, '0')}-${String(t.getDate()).padStart(2, '0')}` };
    });
  };
  const labelled = (first: string, weeks: number) => {
    const columns = weekColumns(days(first, weeks * 7));
    return heatmapMonthLabels(columns)
      .map((label, i) => (label ? `${columns[i][0].date}:${label}` : null))
      .filter(Boolean);
  };

  it('a label where a month begins, three columns apart, never on the last column', () => {
    // Monday 11 March 2024 for 53 weeks.
    const labels = labelled('2024-03-11', 53);
    expect(labels.slice(0, 4)).toEqual(['2024-03-11:März', '2024-04-01:Apr.', '2024-05-06:Mai', '2024-06-03:Juni']);
    expect(labels).toContain('2025-01-06:Jan.');
    expect(labels.at(-1)).toBe('2025-03-03:März');
  });

  it('no label on the first column when the second begins another month', () => {
    expect(labelled('2024-04-29', 10)[0]).toBe('2024-05-06:Mai');
  });

  it('a month that begins within three columns of the last label stays unlabelled', () => {
    // Columns begin 18 and 25 March, then 1 April, only two columns after "März"; April's later
    // columns do not begin a month, and May begins on the last column.
    expect(labelled('2024-03-18', 8)).toEqual(['2024-03-18:März']);
    expect(labelled('2024-03-18', 9)).toEqual(['2024-03-18:März', '2024-05-06:Mai']);
  });

  it('the last column carries no label', () => {
    expect(labelled('2024-03-18', 3)).toEqual(['2024-03-18:März']);
    expect(labelled('2024-03-25', 2)).toEqual([]);
  });
});

describe('axis and bucket labels', () => {
  it.each([
    [0.9, [0, 0.25, 0.5, 1.2], ['0', '15 Min.', '30 Min.', '72 Min.']],
    [1.1, [0, 0.3, 0.55, 1.1, 12, 2.25], ['0', '0,3 h', '0,6 h', '1,1 h', '12 h', '2,3 h']],
  ])('tallest bar %f h: one unit on the axis', (max, ticks, texts) => {
    const label = yAxisLabeller(max);
    expect(ticks.map(label)).toEqual(texts);
  });

  it.each([
    [5 / 60, '0 1 Min. 2 Min. 3 Min. 4 Min. 5 Min.'],
    [4.2 / 60, '0 1 Min. 2 Min. 3 Min. 4 Min. 5 Min.'],
    [6 / 60, '0 2 Min. 4 Min. 6 Min.'],
    [0.3 / 60, '0 1 Min.'],
    [22 / 60, '0 5 Min. 10 Min. 15 Min. 20 Min. 25 Min.'],
    [59.5 / 60, '0 15 Min. 30 Min. 45 Min. 60 Min.'],
    [1, '0 1 h'],
    [1.1, '0 1 h 2 h'],
    [4.5, '0 1 h 2 h 3 h 4 h 5 h'],
    [7, '0 2 h 4 h 6 h 8 h'],
    [23, '0 5 h 10 h 15 h 20 h 25 h'],
    [230, '0 50 h 100 h 150 h 200 h 250 h'],
  ])('tallest bar %f h: ticks on whole, evenly spaced units', (max, texts) => {
    expect(yAxisTicks(max).map(yAxisLabeller(max)).join(' ')).toBe(texts);
  });

  const bucket = { date: '2025-03-03', endDate: '2025-03-09', seconds: 0, sessions: 0 };
  it('days, weeks and months', () => {
    expect(xAxisLabel('day', bucket)).toBe('03.03.');
    expect(xAxisLabel('week', bucket)).toBe('KW 10');
    expect(xAxisLabel('month', bucket)).toBe('März 25');
    expect(bucketTitle('day', bucket)).toBe('3. März 2025');
    expect(bucketTitle('week', bucket)).toBe('KW 10 · 03.03. bis 09.03.');
    expect(bucketTitle('month', bucket)).toBe('März 2025');
    expect(xAxisLabel('week', { ...bucket, date: '2025-12-29' })).toBe('KW 1');
  });

  it('shares with at most one decimal', () => {
    expect(shareText(33.3)).toBe('33,3 %');
    expect(shareText(40)).toBe('40 %');
  });
});

describe('stored choices', () => {
  const today = new Date(2025, 2, 12);
  it('a range key that is not one of the eight starts on last30', () => {
    expect(readStoredRange()).toBe('last30');
    localStorage.setItem(STORAGE.range, 'forever');
    expect(readStoredRange()).toBe('last30');
    localStorage.setItem(STORAGE.range, 'year');
    expect(readStoredRange()).toBe('year');
  });

  it('custom dates: stored ones in the date form, else the 14 days up to today', () => {
    expect(readStoredDates(today)).toEqual({ start: '2025-02-27', end: '2025-03-12' });
    localStorage.setItem(STORAGE.start, '2024-01-05');
    localStorage.setItem(STORAGE.end, '2024-1-31');
    expect(readStoredDates(today)).toEqual({ start: '2024-01-05', end: '2025-03-12' });
  });

  it('storage that cannot be read gives the defaults', () => {
    const getItem = Storage.prototype.getItem;
    Storage.prototype.getItem = () => {
      throw new Error('denied');
    };
    try {
      expect(readStoredRange()).toBe('last30');
      expect(readStoredDates(today).start).toBe('2025-02-27');
    } finally {
      Storage.prototype.getItem = getItem;
    }
  });
});

describe('streak dates', () => {
  const now = new Date(2026, 11, 14);
  it.each([
    ['2026-02-16', '2026-03-14', 27, '16.02. bis 14.03.'],
    ['2024-02-16', '2024-03-14', 27, '16. Feb. 2024 bis 14. März 2024'],
    ['2025-12-28', '2026-01-03', 7, '28. Dez. 2025 bis 3. Jan. 2026'],
    ['2024-05-01', '2024-05-01', 1, '1. Mai 2024'],
  ])('%s to %s', (startDate, endDate, days, text) => expect(streakDates({ startDate, endDate, days }, now)).toBe(text));
});
