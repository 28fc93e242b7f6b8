import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { hourRange, patternSummary, shadeLevel } from './pattern';
import { WeeklyPattern } from './WeeklyPattern';

const zeros = () => Array.from({ length: 7 }, () => Array(24).fill(0) as number[]);

describe('weekly pattern', () => {
  it.each([
    [0, 90, 0], [10, 0, 0], [-1, 90, 0], [1, 90, 1], [30, 90, 1], [31, 90, 2], [60, 90, 2], [61, 90, 3], [90, 90, 3],
  ])('shade of %i with largest %i is %i', (s, max, level) => {
    expect(shadeLevel(s, max)).toBe(level);
  });

  it('hour range wraps at midnight', () => {
    expect(hourRange(23)).toBe('23–00 Uhr');
    expect(hourRange(7)).toBe('07–08 Uhr');
  });

  it('ties go to the earliest slot and the first busiest day', () => {
    const m = zeros();
    m[2][20] = 50;
    m[1][21] = 50;
    m[4][3] = 30;
    m[4][4] = 20;
    expect(patternSummary(m)).toEqual({ day: 1, hour: 21, busiestDay: 1 });
    expect(patternSummary(zeros())).toEqual({ day: 0, hour: 0, busiestDay: 0 });
  });

  it('compact form leaves out the busiest day; no play time gives the paragraph', () => {
    const m = zeros();
    m[6][22] = 3600;
    const { rerender } = render(<WeeklyPattern pattern={{ days: 84, matrix: m, totalSeconds: 3600, maxSeconds: 3600 }} compact />);
    expect(screen.getByText(/Am häufigsten/).textContent).toBe('Am häufigsten: Sonntag, 22–23 Uhr');
    expect(document.querySelector('[data-tip="Sonntag, 22–23 Uhr: 1 Std."]')).toBeTruthy();
    rerender(<WeeklyPattern pattern={{ days: 84, matrix: zeros(), totalSeconds: 0, maxSeconds: 0 }} />);
    expect(screen.getByText(/wurde noch nichts aufgezeichnet/).textContent).toMatch(/^In den letzten 84 Tagen wurde/);
  });
});
