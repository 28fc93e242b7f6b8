import { afterEach, describe, expect, it } from 'vitest';
import { screen } from '@testing-library/react';
import { onViewReady, resetViewReady } from '../../startup/viewReady';
import { game, session } from '../fixtures';
import { bridgeWithTracking, idleStatus, renderPage } from '../testing';
import type { DashboardSummary, WeekReport } from '../types';
import { Dashboard } from './Dashboard';
import { greeting, recentShelf, topBarWidth, weekBars } from './dashboard';

afterEach(() => resetViewReady());

describe('dashboard logic', () => {
  it.each([
    [4, 'Noch wach?'], [5, 'Guten Morgen'], [10, 'Guten Morgen'], [11, 'Willkommen zurück'], [17, 'Willkommen zurück'], [18, 'Guten Abend'],
  ])('greeting at %i', (hour, text) => expect(greeting(hour)).toBe(text));

  it('week bars: future days outlined, today marked, fills relative to the largest day', () => {
    const week: WeekReport = {
      range: { startDate: '2025-03-10', endDate: '2025-03-12' },
      daily: [{ date: '2025-03-10', seconds: 7200 }, { date: '2025-03-11', seconds: 60 }],
      summary: { playSeconds: 7260, activeDays: 2 },
    };
    const bars = weekBars(week);
    expect(bars.map((b) => b.future)).toEqual([false, false, false, true, true, true, true]);
    expect(bars.map((b) => b.today)).toEqual([false, false, true, false, false, false, false]);
    expect(bars.map((b) => b.height)).toEqual([100, 8, 0, 0, 0, 0, 0]);
  });

  it('the shelf leaves out ignored and never played titles, newest first', () => {
    const shelf = recentShelf([game(1, 'A', { lastPlayedAt: 5 }), game(2, 'B', { lastPlayedAt: 9, ignored: true }), game(3, 'C'), game(4, 'D', { lastPlayedAt: 7 })]);
    expect(shelf.map((g) => g.name)).toEqual(['D', 'A']);
  });

  it('top bars are relative to the first, at least 4 %', () => {
    expect(topBarWidth(100, 100)).toBe(100);
    expect(topBarWidth(1, 100)).toBe(4);
  });
});

const emptySummary: DashboardSummary = { totalSeconds: 0, gamesPlayed: 0, sessionCount: 0, todaySeconds: 0, recentSessions: [], topGames: [], importedSeconds: 0 };

describe('dashboard page', () => {
  it('with no play time at all shows the empty figures and raises view ready', async () => {
    let ready = 0;
    onViewReady(() => ready++);
    const bridge = bridgeWithTracking();
    bridge.answer('get_dashboard', emptySummary);
    bridge.answer('get_games', []);
    bridge.answer('get_analytics', { range: { startDate: '2025-03-10', endDate: '2025-03-12' }, daily: [], summary: { playSeconds: 0, activeDays: 0 } });
    bridge.answer('get_activity_pattern', { days: 84, matrix: Array.from({ length: 7 }, () => Array(24).fill(0)), totalSeconds: 0, maxSeconds: 0 });
    await renderPage(<Dashboard onNavigate={() => {}} />);
    expect(bridge.calls('get_activity_pattern')).toEqual([{ days: 84 }]);
    expect(bridge.calls('get_analytics')).toEqual([{ range: 'week' }]);
    expect(screen.getByText('0 Min.')).toBeTruthy();
    expect(screen.getByText('noch nichts erfasst')).toBeTruthy();
    expect(screen.getByText('Diese Woche noch nicht gespielt.')).toBeTruthy();
    expect(screen.getByText('Sobald du spielst, erscheinen deine Spiele hier.')).toBeTruthy();
    expect(screen.getByText('Noch keine Spielzeit erfasst.')).toBeTruthy();
    expect(screen.queryByText(/importierte Spielzeit/)).toBeNull();
    expect(ready).toBe(1);
  });

  it('counts of games and sessions are grouped', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_dashboard', { ...emptySummary, totalSeconds: 36_000, gamesPlayed: 1500, sessionCount: 12_000 });
    bridge.answer('get_platforms', { steam: { installed: true, gameCount: 1234 }, epic: { detected: true, installedCount: 2000 }, psn: { connected: false } });
    await renderPage(<Dashboard onNavigate={() => {}} />);
    const texts = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
    expect(texts('.watched-text')).toEqual(['1.234 Spiele', '2.000 Spiele', 'nicht verbunden']);
    expect(texts('.ledger-cell .kpi, .ledger-hint')).toEqual(['0 Min.', '10 Std.', '1.500 Spiele mit Quellarc', '12.000', 'Ø 3 Sek. pro Session']);
  });

  it('a failed summary shows the program text and still ends the splash', async () => {
    let ready = 0;
    onViewReady(() => ready++);
    const bridge = bridgeWithTracking(idleStatus({ state: 'error', warnings: [] }));
    bridge.fail('get_dashboard', 'Das Dashboard konnte nicht berechnet werden: disk I/O error');
    await renderPage(<Dashboard onNavigate={() => {}} />);
    expect(screen.getByText('Daten konnten nicht geladen werden')).toBeTruthy();
    expect(screen.getByText('Das Dashboard konnte nicht berechnet werden: disk I/O error')).toBeTruthy();
    expect(screen.getByText('Beim Tracking ist ein Fehler aufgetreten.')).toBeTruthy();
    expect(ready).toBe(1);
  });

  it('two running games: a live card for the first, a disabled row for one without title', async () => {
    const running = (sessionId: number, titleId: number | null, name: string) => ({
      sessionId, appId: sessionId, titleId, name, platform: 'steam', device: null, estimated: false, art: null, startedAt: Math.floor(Date.now() / 1000) - 65, processCount: 1,
    });
    const bridge = bridgeWithTracking(idleStatus({ state: 'playing', activeGames: [running(1, 5, 'Hollow Tide'), running(2, null, 'Loose Tool')] }));
    bridge.answer('get_dashboard', { ...emptySummary, recentSessions: [session(1)] });
    await renderPage(<Dashboard onNavigate={() => {}} />);
    expect(screen.getByLabelText('Läuft gerade: Hollow Tide')).toBeTruthy();
    expect(screen.getByText('Zum Spiel')).toBeTruthy();
    const row = document.querySelector('.active-row') as HTMLButtonElement;
    expect(row.textContent).toContain('Loose Tool');
    expect(row.disabled).toBe(true);
  });
});
