import { describe, expect, it } from 'vitest';
import {
  formatBytes,
  formatClipLength,
  formatClock,
  formatCount,
  formatDate,
  formatDateTime,
  formatDayLabel,
  formatDayMonth,
  formatDuration,
  formatLongDay,
  formatMonthLong,
  formatMonthShort,
  formatRelativeDay,
  formatShortDate,
  formatTime,
  imageUrl,
  isoWeek,
  platformLabel,
  platformLongLabel,
} from './format';

// Monday 5 January 2026, 09:07 local time.
const MON = new Date(2026, 0, 5, 9, 7).getTime() / 1000;
const at = (y: number, mo: number, d: number, h = 12, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime() / 1000;

describe('durations and clocks', () => {
  it.each([
    [59, '59 Sek.'],
    [60, '1 Min.'],
    [3600, '1 Std.'],
    [3660, '1 Std. 1 Min.'],
    [3659, '1 Std.'],
    [-5, '0 Sek.'],
    [59.9, '59 Sek.'],
    [360_000 + 120, '100 Std. 2 Min.'],
  ])('formatDuration(%s) = %s', (s, text) => expect(formatDuration(s)).toBe(text));

  it.each([
    [0, '00:00:00'],
    [309, '00:05:09'],
    [360_000, '100:00:00'],
    [-3, '00:00:00'],
  ])('formatClock(%s) = %s', (s, text) => expect(formatClock(s)).toBe(text));

  it.each([
    [125, '2:05'],
    [4.6, '0:05'],
    [3600, '60:00'],
  ])('formatClipLength(%s) = %s', (s, text) => expect(formatClipLength(s)).toBe(text));
});

describe('dates in de-DE', () => {
  it('formats instants', () => {
    expect(formatDate(MON)).toBe('05.01.2026');
    expect(formatTime(MON)).toBe('09:07');
    expect(formatDateTime(MON)).toBe('05.01.2026, 09:07');
  });

  it('formats day keys', () => {
    expect(formatLongDay('2026-01-05')).toBe('Montag, 5. Januar 2026');
    expect(formatDayMonth('2026-01-05')).toBe('05.01.');
    expect(formatShortDate('2026-01-05')).toBe('5. Jan. 2026');
    expect(formatMonthShort('2026-01-05')).toBe('Jan. 26');
    expect(formatMonthLong('2026-01-05')).toBe('Januar 2026');
  });

  const now = new Date(2026, 0, 14, 0, 1); // Wednesday 14 Jan 2026, 00:01
  it.each([
    ['yesterday 23:59', at(2026, 1, 13, 23, 59), 'Gestern'],
    ['earlier today', at(2026, 1, 14, 0, 0), 'Heute'],
    ['future', at(2026, 1, 20), 'Heute'],
    ['6 days ago', at(2026, 1, 8), 'vor 6 Tagen'],
    ['7 days ago', at(2026, 1, 7), '7. Jan.'],
    ['other year', at(2025, 12, 24), '24. Dez. 2025'],
  ])('formatRelativeDay: %s', (_n, unix, text) => expect(formatRelativeDay(unix, now)).toBe(text));

  it.each([
    [at(2026, 1, 14), 'Heute'],
    [at(2026, 1, 13), 'Gestern'],
    [at(2026, 1, 5), 'Mo., 05. Jan.'],
    [at(2026, 1, 16), 'Fr., 16. Jan.'],
  ])('formatDayLabel(%s) = %s', (unix, text) => expect(formatDayLabel(unix, now)).toBe(text));

  it.each([
    ['2026-01-01', 1],
    ['2026-01-05', 2],
    ['2021-01-03', 53],
    ['2024-12-30', 1],
    ['2026-12-31', 53],
  ])('isoWeek(%s) = %s', (key, week) => expect(isoWeek(key)).toBe(week));
});

describe('sizes and counts', () => {
  it.each([
    [0, '–'],
    [-1, '–'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1 MB'],
    [943_718_400, '900 MB'],
    [1_610_612_736, '1.5 GB'],
    [1024 ** 4 * 2048, '2048.0 TB'],
  ])('formatBytes(%s) = %s', (b, text) => expect(formatBytes(b)).toBe(text));

  it.each([
    [1, '1 Spiel'],
    [0, '0 Spiele'],
    [2, '2 Spiele'],
    [1234, '1.234 Spiele'],
  ])('formatCount(%s)', (n, text) => expect(formatCount(n, 'Spiel', 'Spiele')).toBe(text));
});

describe('platforms and images', () => {
  it.each([
    ['psn', undefined, 'PlayStation', 'PlayStation'],
    ['psn', 'PS5', 'PS5', 'PlayStation 5'],
    ['psn', 'PS3', 'PlayStation', 'PlayStation'],
    ['steam', null, 'Steam', 'Steam'],
    ['epic', null, 'Epic Games', 'Epic Games'],
    ['gog', null, 'gog', 'gog'],
  ])('%s/%s', (platform, device, short, long) => {
    expect(platformLabel(platform, device)).toBe(short);
    expect(platformLongLabel(platform, device)).toBe(long);
  });

  it('builds qlimg addresses', () => {
    expect(imageUrl({ platform: 'steam', id: 730 }, 'cover')).toBe('qlimg://localhost/steam/730/cover');
    expect(imageUrl(null, 'cover')).toBeUndefined();
  });
});
