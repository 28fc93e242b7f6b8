import { describe, expect, it } from 'vitest';
import { makeReport } from './fixtures';
import {
  cardFileName,
  countUpValue,
  deltaText,
  hoursText,
  perDayText,
  periodLabel,
  progressLabel,
  rangeLabel,
  rhythmLine,
  slug,
  topGameLine,
  weekdayHeights,
  wrappedCards,
  bigTimeText,
  partOfDay,
  longestKind,
} from './wrapped';

const ids = (r = makeReport()) => wrappedCards(r).map((c) => c.id);

describe('which cards a report has', () => {
  it('shows every card for a full report, none without data', () => {
    expect(ids()).toEqual(['intro', 'time', 'topGame', 'topList', 'platforms', 'longest', 'rhythm', 'compare', 'apps', 'summary']);
    expect(ids(makeReport({ hasData: false }))).toEqual([]);
  });
  it('follows the conditions of each card, including the 599/600 s application threshold', () => {
    const base = makeReport();
    const one = makeReport({ games: base.games.slice(0, 1), platforms: base.platforms.slice(0, 1), comparison: null, apps: null });
    expect(ids(one)).toEqual(['intro', 'time', 'topGame', 'longest', 'rhythm', 'summary']);
    const apps = (totalSeconds: number) => makeReport({ apps: { ...base.apps!, totalSeconds } });
    expect(ids(apps(599))).not.toContain('apps');
    expect(ids(apps(600))).toContain('apps');
    expect(ids(makeReport({ longestSession: null, mostActiveDay: null }))).not.toEqual(expect.arrayContaining(['longest']));
  });
});

describe('labels', () => {
  it.each([
    ['2025-03-03', '2025-03-10', '3. bis 10. März 2025'],
    ['2025-01-01', '2025-12-31', '2025'],
    ['2025-12-01', '2025-12-31', 'Dezember 2025'],
    ['2025-02-01', '2025-02-28', 'Februar 2025'],
    ['2025-11-03', '2025-12-10', '3. Nov. bis 10. Dez. 2025'],
    ['2024-12-28', '2025-01-03', '28. Dez. 2024 bis 3. Jan. 2025'],
    ['2025-02-01', '2025-02-27', '1. bis 27. Feb. 2025'],
  ])('range %s to %s reads %s', (start, end, text) => {
    expect(rangeLabel(start, end)).toBe(text);
  });
  it('names periods by month, year or range and adds progress only to running fixed periods', () => {
    const p = (key: string, startDate: string, endDate: string, inProgress = false) => ({ key, startDate, endDate, dayCount: 1, inProgress });
    expect(periodLabel(p('this_month', '2025-12-01', '2025-12-13', true))).toBe('Dezember 2025');
    expect(periodLabel(p('last_year', '2024-01-01', '2024-12-31'))).toBe('2024');
    expect(periodLabel(p('custom', '2025-03-03', '2025-03-10'))).toBe('3. bis 10. März 2025');
    expect(progressLabel(p('this_month', '2025-12-01', '2025-12-13', true))).toBe('Stand 13.12.');
    expect(progressLabel(p('this_year', '2025-01-01', '2025-03-05', true))).toBe('Stand 05.03.');
    expect(progressLabel(p('custom', '2025-12-01', '2025-12-13', true))).toBeNull();
    expect(progressLabel(p('last_month', '2025-11-01', '2025-11-30'))).toBeNull();
  });
  it('names exported files by slug, place, card and format', () => {
    expect(cardFileName('Dezember 2025', 3, 'topGame', 'story')).toBe('quellarc-wrapped-Dezember-2025-03-topGame-story');
    expect(cardFileName('2024', 1, 'intro', 'square')).toBe('quellarc-wrapped-2024-01-intro-square');
    expect(slug('3. bis 10. März 2025')).toBe('3-bis-10-März-2025');
    expect(slug('  …Ünï/çødé!  ')).toBe('Ünï-çødé');
  });
});

describe('card texts', () => {
  it('writes big times, hours and the time per played day', () => {
    expect(bigTimeText(59)).toBe('0 Min.');
    expect(bigTimeText(3600)).toBe('1 Std.');
    expect(bigTimeText(3660)).toBe('1 Std. 1 Min.');
    expect(hoursText(7300)).toBe('2 Std.');
    expect(hoursText(1800)).toBe('30 Min.');
    expect(perDayText(9000, 2)).toBe('1,3 Stunden');
    expect(perDayText(7200, 2)).toBe('1 Stunden');
    expect(perDayText(1500, 2)).toBe('13 Minuten');
  });
  it('picks the number-one line by share, none for a single title', () => {
    const line = (share: number, name = 'Hollow Tide') =>
      topGameLine(makeReport({ games: [{ ...makeReport().games[0], name, share }, makeReport().games[1]] }));
    expect(line(75)).toBe('Kaum ein anderes Spiel kam an Hollow Tide heran.');
    expect(line(50)).toBe('Mehr als die Hälfte deiner Spielzeit gehörte Hollow Tide.');
    expect(line(30)).toBe('Rund ein Drittel deiner Spielzeit gehörte Hollow Tide.');
    expect(line(29.9)).toBe('Hollow Tide lag knapp vorn. Dein Gaming war abwechslungsreich.');
    // A name ending in a full stop ends the sentence with it.
    expect(line(50, 'F.E.A.R.')).toBe('Mehr als die Hälfte deiner Spielzeit gehörte F.E.A.R.');
    expect(line(30, 'F.E.A.R.')).toBe('Rund ein Drittel deiner Spielzeit gehörte F.E.A.R.');
    expect(topGameLine(makeReport({ games: makeReport().games.slice(0, 1) }))).toBeNull();
  });
  it('describes the longest session and the rhythm', () => {
    expect(longestKind(14_400)).toBe('Eine echte Marathonsession');
    expect(longestKind(7_200)).toBe('Eine lange Session');
    expect(longestKind(7_199)).toBe('Deine längste Session');
    expect([22, 3, 4, 11, 12, 17, 18, 21].map(partOfDay)).toEqual([
      'spät in der Nacht', 'spät in der Nacht', 'am Vormittag', 'am Vormittag', 'am Nachmittag', 'am Nachmittag', 'am Abend', 'am Abend',
    ]);
    expect(rhythmLine(12, 13)).toBe('Du hast fast jeden Tag gespielt.');
    expect(rhythmLine(7, 13)).toBe('An 7 von 13 Tagen warst du dabei, also an mehr als jedem zweiten Tag.');
    expect(rhythmLine(2, 13)).toBe('An 2 von 13 Tagen hast du dir Zeit zum Spielen genommen.');
    expect(rhythmLine(2, 2)).toBeNull();
    expect(weekdayHeights([0, 1, 100, 0, 50, 0, 0])).toEqual([0, 3, 100, 0, 50, 0, 0]);
  });
  it('writes comparison deltas', () => {
    expect(deltaText(0, 'Spiel', 'Spiele')).toBe('gleich viele Spiele');
    expect(deltaText(1, 'Spiel', 'Spiele')).toBe('+1 Spiel');
    expect(deltaText(-1200, 'Session', 'Sessions')).toBe('−1.200 Sessions');
  });
  it('counts up with an ease-out curve', () => {
    expect(countUpValue(100, 0)).toBe(0);
    expect(countUpValue(100, 0.5)).toBeCloseTo(87.5);
    expect(countUpValue(100, 1)).toBe(100);
    expect(countUpValue(100, 3)).toBe(100);
  });
});
