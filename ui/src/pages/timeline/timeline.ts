// Row durations, day groups and labels of the timeline journal.
import type { SessionRecord } from '../../bridge';

export const PAGE_SIZE = 60;
export const MAX_FIRST_PAGE = 200;

export const PLATFORM_FILTERS = ['all', 'steam', 'epic', 'psn'] as const;
export const RANGE_FILTERS = ['all', 'today', 'last7', 'last30'] as const;
export type PlatformFilter = (typeof PLATFORM_FILTERS)[number];
export type RangeFilter = (typeof RANGE_FILTERS)[number];
export const PLATFORM_KEY = 'orrelin.timeline.platform';
export const RANGE_KEY = 'orrelin.timeline.range';

export const firstPageLimit = (wanted: number) => Math.min(MAX_FIRST_PAGE, Math.max(PAGE_SIZE, wanted));

export function shownDuration(row: Pick<SessionRecord, 'status' | 'startedAt' | 'endedAt' | 'lastSeenAt' | 'durationSeconds'>, now: number): number {
  if (row.status === 'active') return Math.max(0, now - row.startedAt);
  if (row.endedAt == null) return Math.max(0, row.lastSeenAt - row.startedAt);
  return Math.max(0, row.durationSeconds);
}

const localDay = (unix: number) => {
  const d = new Date(unix * 1000);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
};

export const sameLocalDay = (a: number, b: number) => localDay(a) === localDay(b);

export interface DayGroup {
  key: number;
  rows: SessionRecord[];
}

/** Consecutive rows that started on the same local day form one group. */
export function groupByDay(rows: readonly SessionRecord[]): DayGroup[] {
  const groups: DayGroup[] = [];
  for (const row of rows) {
    const key = localDay(row.startedAt);
    const last = groups[groups.length - 1];
    if (last && last.key === key) last.rows.push(row);
    else groups.push({ key, rows: [row] });
  }
  return groups;
}

const fmtLong = new Intl.DateTimeFormat('de-DE', { weekday: 'long', day: 'numeric', month: 'long' });
const fmtLongYear = new Intl.DateTimeFormat('de-DE', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });

export const longDate = (unix: number) => fmtLong.format(new Date(unix * 1000));

export function dayLabel(unix: number, now: Date = new Date()): string {
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  const days = Math.round((today - localDay(unix)) / 86_400_000);
  if (days === 0) return 'Heute';
  if (days === 1) return 'Gestern';
  const date = new Date(unix * 1000);
  return (date.getFullYear() === now.getFullYear() ? fmtLong : fmtLongYear).format(date);
}

export interface Marker {
  text: string;
  tip: string;
}

export function rowMarkers(row: SessionRecord): Marker[] {
  const out: Marker[] = [];
  const running = row.status === 'active';
  if (row.source === 'estimated') out.push({ text: ' · geschätzt', tip: 'Aus dem Onlinestatus der PlayStation geschätzt, Start und Ende ± 1 Minute' });
  if (row.source === 'manual') out.push({ text: ' · manuell', tip: 'Von Hand eingetragen' });
  if (row.editedAt != null) out.push({ text: ' · bearbeitet', tip: 'Beginn oder Ende wurden von Hand korrigiert' });
  if (row.endReason === 'idle') out.push({ text: ' · AFK beendet', tip: 'Wegen Inaktivität beendet (AFK)' });
  if (!running && row.endedAt == null) out.push({ text: ' · Ende unbekannt', tip: 'Ende nicht erfasst, Zeitpunkt der letzten Sichtung' });
  if (row.status === 'interrupted' && row.endedAt != null)
    out.push({ text: ' · unterbrochen', tip: 'Beendet beim letzten bestätigten Zeitpunkt (Standby, Verbindungsabbruch oder Neustart)' });
  return out;
}
