// Shading and summary of the weekday-by-hour pattern.
export const WEEKDAYS_SHORT = ['Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa', 'So'];
export const WEEKDAYS_LONG = ['Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag', 'Sonntag'];
export const SHADE_COLOURS = ['#22232d', '#3f3670', '#6555a6', '#9d8ae0'];

const pad2 = (n: number) => String(n).padStart(2, '0');

/** "23–00 Uhr". */
export function hourRange(hour: number): string {
  return `${pad2(hour)}–${pad2((hour + 1) % 24)} Uhr`;
}

export function shadeLevel(seconds: number, largest: number): 0 | 1 | 2 | 3 {
  if (!(seconds > 0) || !(largest > 0)) return 0;
  const ratio = seconds / largest;
  if (ratio > 2 / 3) return 3;
  if (ratio > 1 / 3) return 2;
  return 1;
}

/** Most frequent slot (earliest on ties) and the day with the largest sum (first on ties). */
export function patternSummary(matrix: number[][]): { day: number; hour: number; busiestDay: number } {
  let best = { day: 0, hour: 0, seconds: -Infinity };
  let busiest = { day: 0, seconds: -Infinity };
  for (let d = 0; d < 7; d++) {
    const row = matrix[d] ?? [];
    let sum = 0;
    for (let h = 0; h < 24; h++) {
      const s = row[h] ?? 0;
      sum += s;
      if (s > best.seconds) best = { day: d, hour: h, seconds: s };
    }
    if (sum > busiest.seconds) busiest = { day: d, seconds: sum };
  }
  return { day: best.day, hour: best.hour, busiestDay: busiest.day };
}

export function capitalise(text: string): string {
  return text ? text[0].toUpperCase() + text.slice(1) : text;
}
