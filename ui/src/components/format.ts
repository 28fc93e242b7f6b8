// German (de-DE) texts for durations, dates, sizes and counts. Time values are
// Unix seconds; day keys are "YYYY-MM-DD" read as local dates.

const LOCALE = 'de-DE';

const fmtDate = new Intl.DateTimeFormat(LOCALE, { day: '2-digit', month: '2-digit', year: 'numeric' });
const fmtTime = new Intl.DateTimeFormat(LOCALE, { hour: '2-digit', minute: '2-digit', hour12: false });
const fmtDayLabel = new Intl.DateTimeFormat(LOCALE, { weekday: 'short', day: '2-digit', month: 'short' });
const fmtDayMonthShort = new Intl.DateTimeFormat(LOCALE, { day: 'numeric', month: 'short' });
const fmtDayMonthYearShort = new Intl.DateTimeFormat(LOCALE, { day: 'numeric', month: 'short', year: 'numeric' });
const fmtLongDay = new Intl.DateTimeFormat(LOCALE, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
const fmtDayMonth = new Intl.DateTimeFormat(LOCALE, { day: '2-digit', month: '2-digit' });
const fmtMonthShort = new Intl.DateTimeFormat(LOCALE, { month: 'short', year: '2-digit' });
const fmtMonthLong = new Intl.DateTimeFormat(LOCALE, { month: 'long', year: 'numeric' });
const fmtCount = new Intl.NumberFormat(LOCALE, { maximumFractionDigits: 0 });
const fmtShare = new Intl.NumberFormat(LOCALE, { maximumFractionDigits: 1 });
const fmtOneDecimal = new Intl.NumberFormat(LOCALE, { minimumFractionDigits: 1, maximumFractionDigits: 1 });

const toDate = (unix: number) => new Date(unix * 1000);
const wholeSeconds = (s: number) => Math.max(0, Math.floor(Number.isFinite(s) ? s : 0));
const pad2 = (n: number) => String(n).padStart(2, '0');

export function formatDuration(seconds: number): string {
  const s = wholeSeconds(seconds);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (h > 0 && m > 0) return `${h} Std. ${m} Min.`;
  if (h > 0) return `${h} Std.`;
  if (m > 0) return `${m} Min.`;
  return `${s} Sek.`;
}

export function formatClock(seconds: number): string {
  const s = wholeSeconds(seconds);
  return `${pad2(Math.floor(s / 3600))}:${pad2(Math.floor((s % 3600) / 60))}:${pad2(s % 60)}`;
}

export const formatDate = (unix: number) => fmtDate.format(toDate(unix));
export const formatTime = (unix: number) => fmtTime.format(toDate(unix));
export const formatDateTime = (unix: number) => `${formatDate(unix)}, ${formatTime(unix)}`;

function midnight(d: Date): number {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** Whole local calendar days from the day of `unix` to today (negative in the future). */
export function daysAgo(unix: number, now: Date = new Date()): number {
  return Math.round((midnight(now) - midnight(toDate(unix))) / 86_400_000);
}

export function formatDayLabel(unix: number, now: Date = new Date()): string {
  const d = daysAgo(unix, now);
  if (d === 0) return 'Heute';
  if (d === 1) return 'Gestern';
  return fmtDayLabel.format(toDate(unix));
}

export function formatRelativeDay(unix: number, now: Date = new Date()): string {
  const d = daysAgo(unix, now);
  if (d <= 0) return 'Heute';
  if (d === 1) return 'Gestern';
  if (d < 7) return `vor ${d} Tagen`;
  const date = toDate(unix);
  return date.getFullYear() === now.getFullYear() ? fmtDayMonthShort.format(date) : fmtDayMonthYearShort.format(date);
}

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

export function formatBytes(bytes: number): string {
  if (!(bytes > 0)) return '–';
  let n = Math.min(4, Math.floor(Math.log(bytes) / Math.log(1024)));
  // Guard the logarithm against rounding just below an exact power.
  while (n < 4 && bytes >= 1024 ** (n + 1)) n++;
  const value = bytes / 1024 ** n;
  return `${n >= 3 ? value.toFixed(1) : value.toFixed(0)} ${BYTE_UNITS[n]}`;
}

// Counts, shares and decimals the pages show go through these, so grouping ("100.000") and the
// decimal comma ("1,5") are the same everywhere. Durations and sizes keep their own fixed form
// above (ungrouped hours, a decimal point in sizes).

/** A whole number with German digit grouping. */
export const formatNumber = (n: number) => fmtCount.format(n);
/** A number with exactly one decimal ("38,0"). */
export const formatOneDecimal = (n: number) => fmtOneDecimal.format(n);
/** At most one decimal, none when it is zero ("12,5", "12"). */
export const formatShare = (n: number) => fmtShare.format(n);

export function formatCount(n: number, singular: string, plural: string): string {
  return `${fmtCount.format(n)} ${n === 1 ? singular : plural}`;
}

export function parseDay(key: string): Date {
  const [y, m, d] = key.split('-').map((p) => Number.parseInt(p, 10));
  return new Date(y, (m || 1) - 1, d || 1);
}

export const formatLongDay = (key: string) => fmtLongDay.format(parseDay(key));
export const formatDayMonth = (key: string) => fmtDayMonth.format(parseDay(key));
export const formatShortDate = (key: string) => fmtDayMonthYearShort.format(parseDay(key));
export const formatMonthShort = (key: string) => fmtMonthShort.format(parseDay(key));
export const formatMonthLong = (key: string) => fmtMonthLong.format(parseDay(key));

/** ISO 8601 week number: weeks start on Monday, week 1 holds the first Thursday. */
export function isoWeek(key: string): number {
  const d = parseDay(key);
  const utc = new Date(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()));
  const weekday = utc.getUTCDay() || 7;
  utc.setUTCDate(utc.getUTCDate() + 4 - weekday);
  const yearStart = Date.UTC(utc.getUTCFullYear(), 0, 1);
  return Math.ceil(((utc.getTime() - yearStart) / 86_400_000 + 1) / 7);
}

export function formatClipLength(seconds: number): string {
  const s = Math.max(0, Math.round(Number.isFinite(seconds) ? seconds : 0));
  return `${Math.floor(s / 60)}:${pad2(s % 60)}`;
}

// ---- platforms ------------------------------------------------------------

export function platformLabel(platform: string, device?: string | null): string {
  switch (platform) {
    case 'steam':
      return 'Steam';
    case 'epic':
      return 'Epic Games';
    case 'psn':
      return device === 'PS4' || device === 'PS5' ? device : 'PlayStation';
    default:
      return platform;
  }
}

export function platformLongLabel(platform: string, device?: string | null): string {
  if (platform !== 'psn') return platformLabel(platform, device);
  if (device === 'PS4') return 'PlayStation 4';
  if (device === 'PS5') return 'PlayStation 5';
  return 'PlayStation';
}

export const isLocalPlatform = (platform: string) => platform === 'steam' || platform === 'epic';

export const PLATFORM_KEYS = ['steam', 'epic', 'psn', 'discord'] as const;
export type BrandKey = (typeof PLATFORM_KEYS)[number];
export const isPlatformKey = (key: string): key is BrandKey => (PLATFORM_KEYS as readonly string[]).includes(key);

// ---- images ---------------------------------------------------------------

export type ImageKind = 'cover' | 'header' | 'hero' | 'logo';

export function imageUrl(art: { platform: string; id: number } | null | undefined, kind: ImageKind): string | undefined {
  if (!art) return undefined;
  const base = typeof navigator !== 'undefined' && navigator.userAgent.includes('Windows') ? 'http://qlimg.localhost' : 'qlimg://localhost';
  return `${base}/${art.platform}/${art.id}/${kind}`;
}
