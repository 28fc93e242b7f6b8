// The Wrapped page's rules without React: periods and their labels, formats, which cards a report
// has, the texts the cards pick by their figures, timing and the names of exported images.
import { formatDuration, formatNumber, formatShare } from '../../components/format';
import type { WrappedReport } from './types';

export type PeriodKey = 'last_month' | 'this_month' | 'last_year' | 'this_year' | 'custom';

export const PERIOD_CHOICES: { value: PeriodKey; label: string }[] = [
  { value: 'last_month', label: 'Letzter Monat' },
  { value: 'this_month', label: 'Dieser Monat' },
  { value: 'last_year', label: 'Letztes Jahr' },
  { value: 'this_year', label: 'Dieses Jahr' },
  { value: 'custom', label: 'Individuell' },
];

export type FormatId = 'story' | 'post' | 'square';
export interface CardFormat {
  id: FormatId;
  label: string;
  hint: string;
  width: number;
  height: number;
}
export const FORMATS: CardFormat[] = [
  { id: 'story', label: 'Story', hint: 'Instagram Story · 1080 × 1920', width: 1080, height: 1920 },
  { id: 'post', label: 'Post', hint: 'Instagram Post · 1080 × 1350', width: 1080, height: 1350 },
  { id: 'square', label: 'Quadrat', hint: 'Quadratisch · 1080 × 1080', width: 1080, height: 1080 },
];
export const FORMAT_IDS = FORMATS.map((f) => f.id);
export const FORMAT_KEY = 'orrelin.wrapped.format';
export const formatById = (id: FormatId) => FORMATS.find((f) => f.id === id) ?? FORMATS[0];

export type CardId = 'intro' | 'time' | 'topGame' | 'topList' | 'platforms' | 'longest' | 'rhythm' | 'compare' | 'apps' | 'summary';
export type DurationClass = 'short' | 'normal' | 'important';
export type ToneId = 'night' | 'violet' | 'purple' | 'indigo' | 'plum' | 'teal';
export interface CardSpec {
  id: CardId;
  label: string;
  duration: DurationClass;
  tone: ToneId;
  backdrop: 'top' | 'longest' | 'none';
}

export const CARD_SPECS: CardSpec[] = [
  { id: 'intro', label: 'Intro', duration: 'short', tone: 'violet', backdrop: 'top' },
  { id: 'time', label: 'Spielzeit', duration: 'normal', tone: 'purple', backdrop: 'top' },
  { id: 'topGame', label: 'Spiel Nr. 1', duration: 'normal', tone: 'night', backdrop: 'top' },
  { id: 'topList', label: 'Topspiele', duration: 'important', tone: 'indigo', backdrop: 'top' },
  { id: 'platforms', label: 'Plattformen', duration: 'normal', tone: 'teal', backdrop: 'none' },
  { id: 'longest', label: 'Längste Session', duration: 'normal', tone: 'night', backdrop: 'longest' },
  { id: 'rhythm', label: 'Rhythmus', duration: 'normal', tone: 'plum', backdrop: 'none' },
  { id: 'compare', label: 'Vergleich', duration: 'important', tone: 'indigo', backdrop: 'none' },
  { id: 'apps', label: 'Apps', duration: 'normal', tone: 'teal', backdrop: 'none' },
  { id: 'summary', label: 'Zusammenfassung', duration: 'important', tone: 'violet', backdrop: 'top' },
];

export const DURATION_MS: Record<DurationClass, number> = { short: 2000, normal: 3000, important: 4000 };
export const REVEAL_MS = 450;
export const REVEAL_OFFSET_MS = 40;
export const REVEAL_STAGGER_MS = 60;
export const COUNT_UP_MS = 700;
export const ENTRANCE_MS = 260;
export const revealDelay = (index: number) => REVEAL_OFFSET_MS + REVEAL_STAGGER_MS * index;

/** Applications count on the cards from ten minutes on. */
export const APPS_MIN_SECONDS = 600;

export function wrappedCards(report: WrappedReport): CardSpec[] {
  if (!report.hasData) return [];
  const present: Record<CardId, boolean> = {
    intro: true,
    time: true,
    topGame: true,
    topList: report.games.length >= 2,
    platforms: report.platforms.length >= 2,
    longest: report.longestSession !== null,
    rhythm: report.mostActiveDay !== null,
    compare: report.comparison !== null,
    apps: report.apps !== null && report.apps.totalSeconds >= APPS_MIN_SECONDS,
    summary: true,
  };
  return CARD_SPECS.filter((c) => present[c.id]);
}

// ---- dates and labels -------------------------------------------------------

const LOCALE = 'de-DE';
const fmtMonthYear = new Intl.DateTimeFormat(LOCALE, { month: 'long', year: 'numeric' });
const fmtDayShortMonthYear = new Intl.DateTimeFormat(LOCALE, { day: 'numeric', month: 'short', year: 'numeric' });
const fmtDayShortMonth = new Intl.DateTimeFormat(LOCALE, { day: 'numeric', month: 'short' });
const fmtDayMonth = new Intl.DateTimeFormat(LOCALE, { day: '2-digit', month: '2-digit' });
const fmtLongDay = new Intl.DateTimeFormat(LOCALE, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
const fmtDate = new Intl.DateTimeFormat(LOCALE, { day: '2-digit', month: '2-digit', year: 'numeric' });
const fmtTime = new Intl.DateTimeFormat(LOCALE, { hour: '2-digit', minute: '2-digit', hour12: false });

interface Ymd {
  y: number;
  m: number;
  d: number;
}
const ymd = (text: string): Ymd => {
  const [y, m, d] = text.split('-').map((p) => Number.parseInt(p, 10));
  return { y, m, d };
};
const toDate = (v: Ymd) => new Date(v.y, v.m - 1, v.d);
const daysInMonth = (y: number, m: number) => new Date(y, m, 0).getDate();
const upperFirst = (s: string) => (s ? s.charAt(0).toLocaleUpperCase(LOCALE) + s.slice(1) : s);

export const monthLabel = (date: string) => upperFirst(fmtMonthYear.format(toDate(ymd(date))));

export function rangeLabel(start: string, end: string): string {
  const a = ymd(start);
  const b = ymd(end);
  const endText = fmtDayShortMonthYear.format(toDate(b));
  if (a.y === b.y && a.m === 1 && a.d === 1 && b.m === 12 && b.d === 31) return String(a.y);
  if (a.y === b.y && a.m === b.m) {
    if (a.d === 1 && b.d === daysInMonth(b.y, b.m)) return monthLabel(start);
    return `${a.d}. bis ${endText}`;
  }
  if (a.y === b.y) return `${fmtDayShortMonth.format(toDate(a))} bis ${endText}`;
  return `${fmtDayShortMonthYear.format(toDate(a))} bis ${endText}`;
}

export function periodLabel(period: WrappedReport['period']): string {
  switch (period.key) {
    case 'this_month':
    case 'last_month':
      return monthLabel(period.startDate);
    case 'this_year':
    case 'last_year':
      return String(ymd(period.startDate).y);
    default:
      return rangeLabel(period.startDate, period.endDate);
  }
}

export function progressLabel(period: WrappedReport['period']): string | null {
  if (!period.inProgress || period.key === 'custom') return null;
  return `Stand ${fmtDayMonth.format(toDate(ymd(period.endDate)))}`;
}

/** A period label of the form "Dezember 2025" as its word and its year. */
export function splitTitle(label: string): { word: string; year: string } | null {
  const m = /^(\S+) (\d{4})$/u.exec(label);
  return m ? { word: m[1], year: m[2] } : null;
}

export const longDayText = (date: string) => fmtLongDay.format(toDate(ymd(date)));
export const startDateText = (unix: number) => fmtDate.format(new Date(unix * 1000));
export const startTimeText = (unix: number) => fmtTime.format(new Date(unix * 1000));

// ---- numbers and texts ------------------------------------------------------

export function bigTimeParts(seconds: number): { hours: number; minutes: number } {
  const s = Math.max(0, Math.floor(seconds));
  return { hours: Math.floor(s / 3600), minutes: Math.floor((s % 3600) / 60) };
}

export function bigTimeText(seconds: number): string {
  const { hours, minutes } = bigTimeParts(seconds);
  if (hours === 0) return `${minutes} Min.`;
  return minutes > 0 ? `${formatNumber(hours)} Std. ${minutes} Min.` : `${formatNumber(hours)} Std.`;
}

export const timeText = formatDuration;

/** Ends a sentence with one full stop, also after a text that ends in an abbreviation ("Min."). */
export const sentence = (text: string) => (text.endsWith('.') ? text : `${text}.`);

export function hoursText(seconds: number): string {
  return seconds >= 3600 ? `${formatNumber(Math.floor(seconds / 3600))} Std.` : formatDuration(seconds);
}

export const shareText = (share: number) => `${formatShare(share)} %`;

export function counted(n: number, singular: string, plural: string): string {
  return `${formatNumber(n)} ${n === 1 ? singular : plural}`;
}

export function perDayText(totalSeconds: number, gamingDays: number): string {
  const perDay = totalSeconds / Math.max(1, gamingDays);
  if (perDay >= 3600) return `${formatShare(perDay / 3600)} Stunden`;
  return `${Math.round(perDay / 60)} Minuten`;
}

export function topGameLine(report: WrappedReport): string | null {
  if (report.games.length < 2) return null;
  const { name, share } = report.games[0];
  if (share >= 75) return `Kaum ein anderes Spiel kam an ${name} heran.`;
  if (share >= 50) return sentence(`Mehr als die Hälfte deiner Spielzeit gehörte ${name}`);
  if (share >= 30) return sentence(`Rund ein Drittel deiner Spielzeit gehörte ${name}`);
  return `${name} lag knapp vorn. Dein Gaming war abwechslungsreich.`;
}

export function platformName(key: string): string {
  switch (key) {
    case 'psn':
      return 'PlayStation';
    case 'steam':
      return 'PC · Steam';
    case 'epic':
      return 'PC · Epic Games';
    default:
      return key;
  }
}

export function platformShortName(key: string): string {
  switch (key) {
    case 'psn':
      return 'PlayStation';
    case 'steam':
      return 'Steam';
    case 'epic':
      return 'Epic Games';
    default:
      return key;
  }
}

export function longestKind(seconds: number): string {
  if (seconds >= 14_400) return 'Eine echte Marathonsession';
  if (seconds >= 7_200) return 'Eine lange Session';
  return 'Deine längste Session';
}

export function partOfDay(hour: number): string {
  if (hour >= 22 || hour <= 3) return 'spät in der Nacht';
  if (hour >= 18) return 'am Abend';
  if (hour >= 12) return 'am Nachmittag';
  return 'am Vormittag';
}

export const WEEKDAYS = ['Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag', 'Sonntag'];
export const WEEKDAYS_SHORT = ['Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa', 'So'];

export function rhythmLine(gamingDays: number, dayCount: number): string | null {
  if (dayCount < 3) return null;
  const ratio = gamingDays / Math.max(1, dayCount);
  if (ratio >= 0.85) return 'Du hast fast jeden Tag gespielt.';
  if (ratio >= 0.5) return `An ${formatNumber(gamingDays)} von ${formatNumber(dayCount)} Tagen warst du dabei, also an mehr als jedem zweiten Tag.`;
  return `An ${formatNumber(gamingDays)} von ${formatNumber(dayCount)} Tagen hast du dir Zeit zum Spielen genommen.`;
}

/** Column heights in percent of the largest weekday; at least 3 % for any play. */
export function weekdayHeights(seconds: number[]): number[] {
  const max = Math.max(0, ...seconds);
  return seconds.map((s) => (s <= 0 || max <= 0 ? 0 : Math.max(3, (s / max) * 100)));
}

export function deltaText(value: number, singular: string, plural: string): string {
  if (value === 0) return `gleich viele ${plural}`;
  const n = Math.abs(value);
  return `${value > 0 ? '+' : '−'}${formatNumber(n)} ${n === 1 ? singular : plural}`;
}
export const deltaArrow = (value: number) => (value > 0 ? '▲' : value < 0 ? '▼' : '=');
export const signOf = (value: number) => (value >= 0 ? '+' : '−');

/** value × (1 − (1 − t)³), for t from 0 to 1. */
export function countUpValue(value: number, t: number): number {
  const c = Math.min(1, Math.max(0, t));
  return value * (1 - (1 - c) ** 3);
}

// ---- export names -----------------------------------------------------------

export function slug(label: string): string {
  return label.replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-+|-+$/g, '');
}

/** quellarc-wrapped-{slug}-{NN}-{card}-{format}; NN is the card's place in the full list. */
export function cardFileName(label: string, position: number, card: CardId, format: FormatId): string {
  return `quellarc-wrapped-${slug(label)}-${String(position).padStart(2, '0')}-${card}-${format}`;
}

export function exportNotice(reply: unknown, count: number): string | null {
  if (typeof reply !== 'string') return null;
  return count === 1 ? `Gespeichert: ${reply}` : `${count} Grafiken gespeichert in ${reply}`;
}
