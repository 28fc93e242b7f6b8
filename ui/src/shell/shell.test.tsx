import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import type { TrackingStatus } from '../bridge';
import { installFakeBridge } from '../test/fakeBridge';
import { AppShell, SIDEBAR_KEY } from './AppShell';
import { takeStartPage } from './resume';
import { lastCheckText, trackingStateInfo } from './TrackingPill';

function setWidth(width: number) {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
  window.dispatchEvent(new Event('resize'));
}

async function mountShell(width = 1280) {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
  const bridge = installFakeBridge();
  render(<AppShell />);
  await act(async () => {});
  return bridge;
}

const current = () => document.querySelector('.page-area')?.getAttribute('data-page');
const sidebarCollapsed = () => document.querySelector('.sidebar')!.classList.contains('is-collapsed');

describe('application shell', () => {
  it('below 1,200 px collapses the sidebar, expands it temporarily without storing, and restores the preference when wide', async () => {
    await mountShell(1100);
    expect(sidebarCollapsed()).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Seitenleiste ausklappen' }));
    expect(sidebarCollapsed()).toBe(false);
    expect(localStorage.getItem(SIDEBAR_KEY)).toBeNull();
    act(() => setWidth(1300));
    expect(sidebarCollapsed()).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Seitenleiste einklappen' }));
    expect(localStorage.getItem(SIDEBAR_KEY)).toBe('1');
    act(() => setWidth(1000));
    expect(sidebarCollapsed()).toBe(true);
    act(() => setWidth(1300));
    expect(sidebarCollapsed()).toBe(true);
  });

  it('typing a search on another page switches to the library; opening the timeline clears the search', async () => {
    await mountShell();
    fireEvent.click(screen.getByRole('button', { name: 'Timeline' }));
    expect(current()).toBe('timeline');
    const input = screen.getByRole('textbox', { name: 'Spiele suchen' }) as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'zel' } });
    expect(current()).toBe('games');
    expect(screen.getByRole('button', { name: 'Meine Spiele' }).getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByRole('button', { name: 'Timeline' }));
    expect(input.value).toBe('');
  });

  it('Escape in the search clears it; Ctrl+K focuses it', async () => {
    await mountShell();
    const input = screen.getByRole('textbox', { name: 'Spiele suchen' }) as HTMLInputElement;
    fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: 'abc' } });
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(input.value).toBe('');
  });

  it('the navigate event with "crosshair" opens the crosshair studio and clears the search', async () => {
    const bridge = await mountShell();
    const input = screen.getByRole('textbox', { name: 'Spiele suchen' }) as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'x' } });
    act(() => bridge.emit('navigate', 'somewhere'));
    expect(current()).toBe('games');
    act(() => bridge.emit('navigate', 'crosshair'));
    expect(current()).toBe('crosshair');
    expect(input.value).toBe('');
  });

  it('the popover counts the installed games with grouping', async () => {
    const bridge = await mountShell();
    act(() => bridge.emit('tracking-status', { state: 'idle', activeGames: [], steamInstalled: true, steamRunning: true, installedGameCount: 1500, lastPollAt: 10, pollIntervalSeconds: 3, warnings: [] }));
    fireEvent.click(screen.getByRole('button', { name: /Details zum Tracking/ }));
    expect(screen.getByText('1.500 Spiele von Steam')).toBeTruthy();
  });

  it('a running game without a title id shows in the pill but cannot be opened', async () => {
    const bridge = await mountShell();
    const status: TrackingStatus = {
      state: 'playing',
      activeGames: [{ sessionId: 1, appId: 5, titleId: null, name: 'Solo', platform: 'steam', device: null, estimated: false, art: null, startedAt: 1, processCount: 1 }],
      steamInstalled: true,
      steamRunning: true,
      installedGameCount: 1,
      lastPollAt: 10,
      pollIntervalSeconds: 3,
      warnings: [],
    };
    act(() => bridge.emit('tracking-status', status));
    expect(screen.getByRole('button', { name: 'Spiel aktiv: Solo, Details zum Tracking' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Solo läuft gerade' }));
    expect(current()).toBe('dashboard');
  });
});

describe('links between pages', () => {
  it('the tracking popover link opens the settings page at its tracking section', async () => {
    await mountShell();
    fireEvent.click(screen.getByRole('button', { name: /Details zum Tracking/ }));
    fireEvent.click(screen.getByText('Einstellungen zum Tracking'));
    expect(current()).toBe('settings');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Einstellungen');
    expect(screen.getByRole('button', { name: /^Tracking/, current: 'page' })).toBeTruthy();
  });
});

describe('tracking pill texts', () => {
  const base: TrackingStatus = { state: 'idle', activeGames: [], steamInstalled: true, steamRunning: false, installedGameCount: 0, lastPollAt: 1, pollIntervalSeconds: 3, warnings: ['Steam-Bibliothek nicht lesbar'] };
  it.each([
    [null, 'Startet …', 'muted'],
    [{ ...base, state: 'starting' }, 'Startet …', 'muted'],
    [{ ...base, state: 'afk' }, 'Inaktiv (AFK)', 'muted'],
    [{ ...base, state: 'paused' }, 'Tracking pausiert', 'muted'],
    [{ ...base, state: 'error' }, 'Fehler beim Tracking', 'warn'],
    [{ ...base, state: 'unavailable' }, 'Steam nicht gefunden', 'warn'],
    [{ ...base, state: 'idle' }, 'Wartet auf ein Spiel', 'ok'],
  ])('%#: %s', (status, text, tone) => {
    const info = trackingStateInfo(status as TrackingStatus | null);
    expect([info.text, info.tone]).toStrictEqual([text, tone]);
  });

  it('an error shows its first warning as hint', () => {
    expect(trackingStateInfo({ ...base, state: 'error' }).hint).toBe('Steam-Bibliothek nicht lesbar');
  });

  it.each([
    [null, 100, '–'],
    [100, 101, 'gerade eben'],
    [100, 99, 'gerade eben'],
    [100, 107, 'vor 7 s'],
  ])('last check %s at %s', (poll, now, text) => expect(lastCheckText(poll, now)).toBe(text));
});

describe('start page', () => {
  it('comes back on the page the program names once, then starts on the dashboard again', () => {
    const cases: [string, object][] = [
      ['', { name: 'dashboard' }],
      ['?page=' + encodeURIComponent('{"name":"clips"}'), { name: 'clips' }],
      ['?page=' + encodeURIComponent('{"name":"settings","section":"tools"}'), { name: 'settings', section: 'tools' }],
      ['?page=' + encodeURIComponent('{"name":"game","titleId":7}'), { name: 'game', titleId: 7 }],
      ['?page=' + encodeURIComponent('{"name":"game"}'), { name: 'dashboard' }],
      ['?page=' + encodeURIComponent('{"name":"nirgends"}'), { name: 'dashboard' }],
      ...['toString', 'constructor', '__proto__', 'valueOf', 'hasOwnProperty'].map((name): [string, object] => [
        '?page=' + encodeURIComponent(JSON.stringify({ name })),
        { name: 'dashboard' },
      ]),
      ['?page=kein-json', { name: 'dashboard' }],
    ];
    for (const [search, page] of cases) {
      window.history.replaceState(null, '', '/index.html' + search);
      expect([search, takeStartPage()]).toEqual([search, page]);
      expect(window.location.search).toBe('');
    }
  });

  it('shows the start page and tells the program which page is shown', async () => {
    installFakeBridge();
    render(<AppShell startPage={{ name: 'clips' }} />);
    await act(async () => {});
    expect(current()).toBe('clips');
    expect(window.__ORRELIN_SHOWN_PAGE__).toEqual({ name: 'clips' });
    fireEvent.click(screen.getByRole('button', { name: 'Timeline' }));
    await act(async () => {});
    expect(window.__ORRELIN_SHOWN_PAGE__).toEqual({ name: 'timeline' });
  });
});
