import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, within } from '@testing-library/react';
import type { FakeBridge } from '../../test/fakeBridge';
import { bridgeWithTracking, idleStatus, renderPage, settle } from '../testing';
import { Analytics, REFRESH_WHILE_PLAYING_MS } from './Analytics';
import { RANGE_CHOICES, STORAGE, UNIT_CHOICES, addDays, dateText } from './analytics';
import { chooseOption } from '../../test/select';
import type { AnalyticsReport, DaySessions, HeatmapCell } from './types';

const zeros = () => Array.from({ length: 7 }, () => Array(24).fill(0));

function heatmap(first: string, days: number, played: Record<string, number>): HeatmapCell[] {
  const [y, m, d] = first.split('-').map(Number);
  return Array.from({ length: days }, (_, i) => {
    const date = dateText(new Date(y, m - 1, d + i));
    const seconds = played[date] ?? 0;
    return { date, seconds, sessions: seconds > 0 ? 1 : 0, level: seconds <= 0 ? 0 : seconds < 3600 ? 1 : seconds < 10800 ? 2 : 3 };
  });
}

function makeReport(over: Partial<AnalyticsReport> = {}): AnalyticsReport {
  const matrix = zeros();
  matrix[0][20] = 5400;
  return {
    generatedAt: 1741784400,
    hasData: true,
    range: { key: 'last30', startDate: '2025-02-11', endDate: '2025-03-12', start: 0, end: 0, dayCount: 30 },
    overview: { totalSeconds: 90000, todaySeconds: 0, weekSeconds: 5400, monthSeconds: 9000 },
    summary: { playSeconds: 9000, sessionCount: 3, averageSessionSeconds: 3000, gamesPlayed: 2, activeDays: 2 },
    daily: [
      { date: '2025-03-10', endDate: '2025-03-10', seconds: 5400, sessions: 2 },
      { date: '2025-03-11', endDate: '2025-03-11', seconds: 0, sessions: 0 },
      { date: '2025-03-12', endDate: '2025-03-12', seconds: 3600, sessions: 1 },
    ],
    weekly: [{ date: '2025-03-10', endDate: '2025-03-12', seconds: 9000, sessions: 3 }],
    monthly: [{ date: '2025-03-01', endDate: '2025-03-12', seconds: 9000, sessions: 3 }],
    topGames: [
      {
        titleId: 7, name: 'Hollow Tide', art: null, seconds: 5400, sessions: 2, averageSessionSeconds: 2700, share: 60,
        platforms: [{ platform: 'steam', seconds: 3600 }, { platform: 'epic', seconds: 1800 }],
      },
      { titleId: -12, name: 'Unbekannt', art: null, seconds: 3600, sessions: 1, averageSessionSeconds: 3600, share: 40, platforms: [{ platform: 'psn', seconds: 3600 }] },
    ],
    heatmap: heatmap('2024-03-11', 367, { '2025-03-10': 5400, '2025-03-12': 3600, '2024-12-24': 12000 }),
    heatmapMaxSeconds: 12000,
    records: {
      longestSession: { sessionId: 3, titleId: 7, name: 'Hollow Tide', art: null, platform: 'steam', source: 'live', startedAt: 1735040000, seconds: 12000 },
      longestDay: { date: '2024-12-24', value: 12000 },
      mostPlayedGame: {
        titleId: 7, name: 'Hollow Tide', art: null, seconds: 72000, sessions: 20, averageSessionSeconds: 3600, share: 80, platforms: [],
      },
      mostSessionsDay: { date: '2025-03-10', value: 2 },
      longestStreak: { days: 4, startDate: '2024-12-22', endDate: '2024-12-25' },
      currentStreak: null,
    },
    platforms: [
      { platform: 'steam', seconds: 3600, liveSeconds: 3600, estimatedSeconds: 0, manualSeconds: 0, sessions: 1, share: 40 },
      { platform: 'psn', seconds: 3600, liveSeconds: 0, estimatedSeconds: 3600, manualSeconds: 0, sessions: 1, share: 40 },
      { platform: 'epic', seconds: 1800, liveSeconds: 1800, estimatedSeconds: 0, manualSeconds: 0, sessions: 1, share: 20 },
    ],
    mostPlayedPlatform: 'steam',
    pcSeconds: 5400,
    consoleSeconds: 3600,
    lifetime: {
      totalSeconds: 126000, liveSeconds: 80000, estimatedSeconds: 10000, manualSeconds: 0, importedSeconds: 36000,
      platforms: [{ platform: 'steam', seconds: 80000 }, { platform: 'psn', seconds: 46000 }],
    },
    comparison: { startDate: '2025-01-12', endDate: '2025-02-10', playSeconds: 0, sessionCount: 3, averageSessionSeconds: 2400, gamesPlayed: 1 },
    hours: { days: 30, matrix, totalSeconds: 5400, maxSeconds: 5400 },
    ...over,
  };
}

const daySessions: DaySessions = {
  date: '2025-03-10',
  seconds: 5400,
  sessions: [
    {
      id: 9, appId: 4000, gameName: 'Hollow Tide', platform: 'steam', startedAt: new Date(2025, 2, 9, 23, 0).getTime() / 1000,
      endedAt: new Date(2025, 2, 10, 1, 0).getTime() / 1000, lastSeenAt: 0, durationSeconds: 7200, status: 'completed', titleId: 7,
      source: 'live', device: null, art: null, editedAt: null, endReason: null, secondsOnDay: 3600, totalSeconds: 7200,
    },
    {
      id: 10, appId: 4000, gameName: 'Hollow Tide', platform: 'steam', startedAt: new Date(2025, 2, 10, 20, 0).getTime() / 1000,
      endedAt: null, lastSeenAt: 0, durationSeconds: 1800, status: 'active', titleId: 7, source: 'live', device: null, art: null,
      editedAt: null, endReason: null, secondsOnDay: 1800, totalSeconds: 1800,
    },
  ],
};

let bridge: FakeBridge;
function answerReport(report: (args: Record<string, unknown>) => AnalyticsReport = () => makeReport()) {
  bridge.answer('get_analytics', report);
}
async function open(onNavigate = vi.fn()) {
  await renderPage(<Analytics page={{ name: 'analytics' }} query="" onNavigate={onNavigate} />);
  await settle();
  return onNavigate;
}
// Picks an entry of the range or unit select by its value, as a user clicks it.
const pick = async (label: 'Zeitraum' | 'Zeiteinheit', value: string) => {
  const choices: { value: string; label: string }[] = label === 'Zeitraum' ? RANGE_CHOICES : UNIT_CHOICES;
  chooseOption(screen.getByRole('combobox', { name: label }), choices.find((c) => c.value === value)!.label);
  await settle();
};
const change = async (el: HTMLElement, value: string) => {
  fireEvent.change(el, { target: { value } });
  await settle();
};

afterEach(() => vi.useRealTimers());

describe('analytics page', () => {
  it('draws every section of the report', async () => {
    bridge = bridgeWithTracking();
    answerReport();
    const navigate = await open();
    expect(bridge.calls('get_analytics')).toEqual([{ range: 'last30' }]);
    expect(screen.getByRole('heading', { name: 'Analytics' })).toBeTruthy();
    expect(screen.getByText('11. Feb. 2025 bis 12. März 2025')).toBeTruthy();
    // Key figures with trends; the earlier period had no play time: no percentage.
    expect(screen.getByText('2 Std. 30 Min.')).toBeTruthy();
    expect(screen.getByText('2 von 30 Tagen gespielt')).toBeTruthy();
    expect(screen.getByText(/\+2 Std\. 30 Min\. ggü\. Zeitraum davor/)).toBeTruthy();
    expect(screen.getByText(/wie Zeitraum davor/)).toBeTruthy();
    expect(screen.getByText(/\+10 Min\. \(\+25 %\) ggü\. Zeitraum davor/)).toBeTruthy();
    expect(screen.getByText(/wie Zeitraum davor/).closest('[data-tip]')?.getAttribute('data-tip')).toBe('Vergleich mit 12. Jan. 2025 bis 10. Feb. 2025');
    expect(screen.getByText(/\+1 \(\+100 %\) ggü\. Zeitraum davor/)).toBeTruthy();
    expect(screen.getByText('Pro Tag')).toBeTruthy();
    // Ranking: a title with several platforms lists them; a session without title is no link.
    expect(screen.getByText('Steam 1 Std. · Epic Games 30 Min.')).toBeTruthy();
    expect(screen.getByText('60 %')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /Hollow Tide.*Steam 1 Std\. · Epic Games/ }));
    expect(navigate).toHaveBeenCalledWith({ name: 'game', titleId: 7 });
    expect(screen.queryByRole('button', { name: /Unbekannt/ })).toBeNull();
    // Platforms with the lifetime block and the import note.
    expect(screen.getByText('PC · Steam')).toBeTruthy();
    expect(screen.getByText('meistgespielt')).toBeTruthy();
    expect(screen.getByText(/geschätzt aus dem Onlinestatus · 1 Sessions/)).toBeTruthy();
    expect(screen.getByText('Importiert (PlayStation)')).toBeTruthy();
    expect(screen.queryByText('Manuell eingetragen')).toBeNull();
    expect(screen.getByText(/Importierte Zeit ist Sonys Gesamtwert/)).toBeTruthy();
    // Records.
    expect(screen.getByText('Persönliche Rekorde')).toBeTruthy();
    expect(screen.getByText('22. Dez. 2024 bis 25. Dez. 2024')).toBeTruthy();
    expect(screen.getByText('Spiele heute, um eine Serie zu starten')).toBeTruthy();
    expect(screen.getByText('20 Std. insgesamt')).toBeTruthy();
    // Heat map, rhythm and footnote.
    expect(screen.getByText('Letzte 12 Monate · 3 Tage mit Spielzeit')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: /: (nicht gespielt|\d)/ })).toHaveLength(367);
    expect(screen.getByLabelText('Montag, 10. März 2025: 1 Std. 30 Min.')).toBeTruthy();
    expect(screen.getByText('Rhythmus')).toBeTruthy();
    expect(screen.getByText(/Spielzeit wird exakt an Mitternacht/)).toBeTruthy();
    expect(screen.queryByText(/Noch wenige Tage aufgezeichnet/)).toBeNull();
  });

  it('each heat map keeps its legend in one block with its grid, not loose in the card', async () => {
    bridge = bridgeWithTracking();
    answerReport();
    await open();
    const sharedBlock = (a: Element, b: Element) => {
      let at: Element | null = a;
      while (at && !at.contains(b)) at = at.parentElement;
      return at;
    };
    const panels = [
      [screen.getByText('Viel'), screen.getByLabelText('Montag, 10. März 2025: 1 Std. 30 Min.')],
      [screen.getByText(/mehr/), screen.getByRole('img', { name: /^Spielzeit nach Wochentag und Uhrzeit/ })],
    ];
    for (const [legend, grid] of panels) {
      const block = sharedBlock(legend, grid)!;
      expect(block.closest('.card-body')).not.toBe(block);
      expect(block.closest('.card-body')).toBeTruthy();
    }
  });

  it('a heat-map click shows the day, a second click closes it', async () => {
    bridge = bridgeWithTracking();
    answerReport();
    bridge.answer('get_day_sessions', daySessions);
    const navigate = await open();
    expect(screen.getByText('Tag anklicken, um seine Sessions zu sehen')).toBeTruthy();
    const cell = screen.getByLabelText('Montag, 10. März 2025: 1 Std. 30 Min.');
    fireEvent.click(cell);
    await settle();
    expect(bridge.calls('get_day_sessions')).toEqual([{ date: '2025-03-10' }]);
    const day = screen.getByRole('heading', { name: 'Montag, 10. März 2025' }).closest('section')!;
    expect(within(day).getByText('1 Std. 30 Min. · 2 Sessions')).toBeTruthy();
    expect(within(day).getByText('09.03. 23:00 bis 01:00 · Session gesamt 2 Std.')).toBeTruthy();
    expect(within(day).getByText('20:00 bis jetzt')).toBeTruthy();
    expect(within(day).getByText('Läuft')).toBeTruthy();
    expect(screen.getByText('Montag, 10. März 2025 · 1 Std. 30 Min. · 1 Session')).toBeTruthy();
    fireEvent.click(within(day).getAllByRole('button', { name: /Hollow Tide/ })[0]);
    expect(navigate).toHaveBeenCalledWith({ name: 'game', titleId: 7 });
    fireEvent.click(cell);
    expect(screen.queryByRole('heading', { name: 'Montag, 10. März 2025' })).toBeNull();
    fireEvent.click(cell);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Tagesdetails schließen' }));
    expect(screen.queryByRole('heading', { name: 'Montag, 10. März 2025' })).toBeNull();
  });

  it('a failed day request shows its error in the day panel, the rest stays', async () => {
    bridge = bridgeWithTracking();
    answerReport();
    bridge.fail('get_day_sessions', 'Datenbankfehler: gesperrt');
    await open();
    fireEvent.click(screen.getByLabelText('Montag, 10. März 2025: 1 Std. 30 Min.'));
    await settle();
    expect(screen.getByText('Datenbankfehler: gesperrt')).toBeTruthy();
    expect(screen.getByText('Meistgespielte Spiele')).toBeTruthy();
  });

  it('a failed report shows the header, the range and the error, nothing else', async () => {
    bridge = bridgeWithTracking();
    bridge.fail('get_analytics', 'Datenbankfehler: kaputt');
    await open();
    expect(screen.getByText('Analytics konnten nicht berechnet werden')).toBeTruthy();
    expect(screen.getByText('Datenbankfehler: kaputt')).toBeTruthy();
    expect(screen.getByText('Auswertungen deiner Spielzeit')).toBeTruthy();
    expect(screen.queryByText('Spielzeit im Zeitraum')).toBeNull();
    expect(screen.queryByText('Meistgespielte Spiele')).toBeNull();
  });

  it('a stored custom range the program refuses can be left for another range', async () => {
    bridge = bridgeWithTracking();
    bridge.answer('get_analytics', (args: Record<string, unknown>) => {
      if (args.range === 'custom') throw new Error('Das Ende des Zeitraums liegt vor dem Beginn.');
      return makeReport();
    });
    localStorage.setItem(STORAGE.range, 'custom');
    localStorage.setItem(STORAGE.start, '2025-03-10');
    localStorage.setItem(STORAGE.end, '2025-03-01');
    await open();
    expect(screen.getByText('Das Ende des Zeitraums liegt vor dem Beginn.')).toBeTruthy();
    await pick('Zeitraum', 'last30');
    expect(screen.queryByText('Das Ende des Zeitraums liegt vor dem Beginn.')).toBeNull();
    expect(screen.getByText('Spielzeit im Zeitraum')).toBeTruthy();
  });

  it('without any session: the empty state', async () => {
    bridge = bridgeWithTracking();
    answerReport(() => makeReport({ hasData: false }));
    await open();
    expect(screen.getByText('Deine Statistiken warten auf die erste Session')).toBeTruthy();
    expect(screen.getByText('Auswertungen deiner Spielzeit')).toBeTruthy();
    expect(screen.queryByRole('combobox', { name: 'Zeitraum' })).toBeNull();
  });

  it('little history: the info notice, no trends without a comparison, an empty chart and ranking', async () => {
    bridge = bridgeWithTracking();
    const quiet = makeReport({
      comparison: null,
      heatmap: heatmap('2024-03-11', 367, { '2025-03-12': 60 }),
      daily: [{ date: '2025-03-12', endDate: '2025-03-12', seconds: 0, sessions: 0 }],
      topGames: [],
      platforms: [],
      summary: { playSeconds: 0, sessionCount: 0, averageSessionSeconds: 0, gamesPlayed: 0, activeDays: 0 },
    });
    answerReport(() => quiet);
    await open();
    expect(screen.getByText(/Noch wenige Tage aufgezeichnet/)).toBeTruthy();
    expect(screen.queryByText(/ggü\./)).toBeNull();
    expect(screen.getByText('Hier ist es noch ruhig')).toBeTruthy();
    expect(screen.getByText('Noch kein Spiel in diesem Zeitraum')).toBeTruthy();
    expect(screen.getByText('Keine Sessions im Zeitraum')).toBeTruthy();
    expect(screen.getByText('In diesem Zeitraum wurde auf keiner Plattform gespielt.')).toBeTruthy();
  });

  it('the range choice is stored and requested; a picked unit lasts until the range changes', async () => {
    bridge = bridgeWithTracking();
    answerReport((args) => {
      const key = String(args.range);
      const dayCount = key === 'year' ? 71 : key === 'custom' ? 401 : 30;
      return makeReport({ range: { key, startDate: '2025-01-01', endDate: '2025-03-12', start: 0, end: 0, dayCount } });
    });
    localStorage.setItem(STORAGE.range, 'year');
    await open();
    expect(bridge.calls('get_analytics')).toEqual([{ range: 'year' }]);
    expect(screen.getByText('Pro Woche')).toBeTruthy();
    await pick('Zeiteinheit', 'month');
    expect(screen.getByText('Pro Monat')).toBeTruthy();
    await pick('Zeitraum', 'last7');
    expect(localStorage.getItem(STORAGE.range)).toBe('last7');
    expect(bridge.calls('get_analytics').at(-1)).toEqual({ range: 'last7' });
    expect(screen.getByText('Pro Tag')).toBeTruthy();
    await pick('Zeitraum', 'year');
    expect(screen.getByText('Pro Woche')).toBeTruthy();
  });

  it('custom: the 14 days up to today; a typed date is stored and requested; an emptied one changes nothing', async () => {
    bridge = bridgeWithTracking();
    answerReport((args) =>
      makeReport({ range: { key: String(args.range), startDate: '2025-01-01', endDate: '2025-03-12', start: 0, end: 0, dayCount: 401 } }),
    );
    await open();
    await pick('Zeitraum', 'custom');
    const today = new Date();
    const expected = { range: 'custom', start: dateText(addDays(today, -13)), end: dateText(today) };
    expect(bridge.calls('get_analytics').at(-1)).toEqual(expected);
    expect(screen.getByText('Pro Monat')).toBeTruthy();
    const start = screen.getByLabelText('Beginn') as HTMLInputElement;
    expect(start.max).toBe(expected.end);
    expect((screen.getByLabelText('Ende') as HTMLInputElement).max).toBe(dateText(today));
    await change(start, '2025-02-10');
    expect(localStorage.getItem(STORAGE.start)).toBe('2025-02-10');
    expect(bridge.calls('get_analytics').at(-1)).toEqual({ ...expected, start: '2025-02-10' });
    const sent = bridge.calls('get_analytics').length;
    await change(start, '');
    expect(bridge.calls('get_analytics')).toHaveLength(sent);
    expect(localStorage.getItem(STORAGE.start)).toBe('2025-02-10');
  });

  it('while a game runs the report is asked for again every minute', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    bridge = bridgeWithTracking(
      idleStatus({ state: 'tracking', activeGames: [{ sessionId: 1, appId: 4000, name: 'Hollow Tide', platform: 'steam', startedAt: 1, titleId: 7 }] } as never),
    );
    answerReport();
    await open();
    const before = bridge.calls('get_analytics').length;
    await act(async () => {
      vi.advanceTimersByTime(REFRESH_WHILE_PLAYING_MS);
    });
    await settle();
    expect(bridge.calls('get_analytics').length).toBe(before + 1);
  });
});
