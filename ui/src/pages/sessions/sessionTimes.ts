// Local date-and-time field texts and the page's own check of a session's start and end.
const pad2 = (n: number) => String(n).padStart(2, '0');

export const MAX_SESSION_SECONDS = 172_800;
export const FUTURE_TOLERANCE_SECONDS = 60;

/** Unix seconds as "YYYY-MM-DDTHH:MM" in local time; seconds are dropped. */
export function toLocalInput(unix: number): string {
  const d = new Date(unix * 1000);
  return `${String(d.getFullYear()).padStart(4, '0')}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}T${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

/** The field text read as local time, or null for an empty or invalid text. */
export function fromLocalInput(text: string): number | null {
  if (!text) return null;
  const m = /^(\d{4,})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/.exec(text);
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map((p) => (p === undefined ? 0 : Number(p)));
  const date = new Date(y, mo - 1, d, h, mi, s);
  // Reject rolled-over values such as 31 February.
  if (Number.isNaN(date.getTime()) || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return Math.floor(date.getTime() / 1000);
}

/** The first failing rule's message, or null when the times pass. */
export function validateSessionTimes(start: string, end: string, now: number = Math.floor(Date.now() / 1000)): string | null {
  const a = fromLocalInput(start);
  const b = fromLocalInput(end);
  if (a === null || b === null) return 'Bitte Beginn und Ende angeben.';
  if (b <= a) return 'Das Ende muss nach dem Beginn liegen.';
  if (b > now + FUTURE_TOLERANCE_SECONDS) return 'Eine Session kann nicht in der Zukunft enden.';
  if (b - a > MAX_SESSION_SECONDS) return 'Eine Session kann höchstens 48 Stunden dauern.';
  return null;
}
