import { describe, expect, it } from 'vitest';
import { fireEvent, screen } from '@testing-library/react';
import { entry, game, session } from '../fixtures';
import { bridgeWithTracking, renderPage, settle } from '../testing';
import { GameDetail } from './GameDetail';
import { shownTotal } from './game';
import { SESSION_PAGE_SIZE } from './SessionTable';
import { chooseOption, comboboxes } from '../../test/select';

const detail = (g = game(1, 'Hollow Tide')) => ({ game: g, sessions: [], sessionTotal: 0, averageSeconds: 0, longestSeconds: 0, firstPlayedAt: null });

describe('title detail', () => {
  it('an unknown title shows only the error with the program text', async () => {
    const bridge = bridgeWithTracking();
    bridge.fail('get_title_detail', 'Das Spiel (ID 42) ist nicht bekannt.');
    await renderPage(<GameDetail titleId={42} />);
    expect(screen.getByText('Spiel konnte nicht geladen werden')).toBeTruthy();
    expect(screen.getByText('Das Spiel (ID 42) ist nicht bekannt.')).toBeTruthy();
  });

  it('the recorded sessions stand in plain digits; every other count is grouped', async () => {
    const bridge = bridgeWithTracking();
    const g = game(1, 'Hollow Tide', {
      sessionCount: 12345,
      platforms: [entry({ platform: 'steam', localId: 11, sessionCount: 12000, sessionSeconds: 7200 }), entry({ platform: 'psn', localId: 12, sessionCount: 345, sessionSeconds: 3600, playCount: 2500 })],
    });
    bridge.answer('get_title_detail', detail(g));
    await renderPage(<GameDetail titleId={1} />);
    const fact = (label: string) => screen.getByText(label).parentElement?.querySelector('dd, .kpi')?.textContent;
    const shown = { 'Aufgezeichnete Sessions': '12345', Aufgezeichnet: '2 Std. in 12.000 Sessions', 'Geschätzte Sessions': '1 Std. in 345 Sessions', Gestartet: '2.500×' };
    expect(Object.fromEntries(Object.keys(shown).map((label) => [label, fact(label)]))).toEqual(shown);
  });

  it('counts the running session from the later of its start and the reply', () => {
    expect(shownTotal(1000, null, 50, 100)).toBe(1000);
    expect(shownTotal(1000, 40, 50, 100)).toBe(1050);
    expect(shownTotal(1000, 70, 50, 100)).toBe(1030);
  });

  it('an ignored Epic copy makes the title ignored; re-tracking stops at the first failure', async () => {
    const bridge = bridgeWithTracking();
    const g = game(1, 'Hollow Tide', {
      platforms: [entry({ platform: 'steam', localId: 11 }), entry({ platform: 'epic', localId: 12, ignored: true }), entry({ platform: 'psn', localId: 13 })],
    });
    bridge.answer('get_title_detail', detail(g));
    bridge.answer('set_game_ignored', (args: Record<string, unknown>) => {
      if (args.platform === 'epic') throw new Error('Datenbankfehler: locked');
      return null;
    });
    await renderPage(<GameDetail titleId={1} />);
    expect(screen.getByText(/wird auf dem PC ignoriert/)).toBeTruthy();
    const requests = bridge.calls('get_title_detail').length;
    fireEvent.click(screen.getByText('Wieder tracken'));
    await settle();
    expect(bridge.calls('set_game_ignored')).toEqual([
      { appId: 11, ignored: false, platform: 'steam' },
      { appId: 12, ignored: false, platform: 'epic' },
    ]);
    expect(screen.getByText('Datenbankfehler: locked')).toBeTruthy();
    expect(bridge.calls('get_title_detail')).toHaveLength(requests);
  });

  it('a PlayStation-only title has no tracking button and no PC row; a single entry cannot be split', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_title_detail', detail(game(1, 'Copper Lanterns', { platforms: [entry({ platform: 'psn', device: 'PS5' })] })));
    await renderPage(<GameDetail titleId={1} />);
    expect(screen.queryByText('Nicht tracken')).toBeNull();
    expect(screen.queryByText('Live aufgezeichnet (PC)')).toBeNull();
    expect(screen.queryByText('Trennen')).toBeNull();
    expect(screen.getAllByText('nicht verfügbar')).toHaveLength(3);
  });

  it('a long history is asked for and drawn a page at a time; a reload with fewer sessions keeps a page that exists', async () => {
    const bridge = bridgeWithTracking();
    const history = (n: number) => Array.from({ length: n }, (_, i) => session(i + 1, { startedAt: 1_700_000_000 - i * 7200 }));
    // The program sends the newest page with the detail and the older ones on request.
    const serve = (n: number) => {
      const all = history(n);
      bridge.answer('get_title_detail', { ...detail(), sessions: all.slice(0, SESSION_PAGE_SIZE), sessionTotal: n });
      bridge.answer('get_title_sessions', (args: Record<string, unknown>) =>
        all.slice(args.offset as number, (args.offset as number) + (args.limit as number)),
      );
    };
    serve(120);
    await renderPage(<GameDetail titleId={1} />);
    const rows = () => document.querySelectorAll('.st tbody tr');
    const range = () => document.querySelector('.st-pager-range')?.textContent;
    const firstDate = () => document.querySelector('.st tbody td')?.textContent;
    expect(rows()).toHaveLength(SESSION_PAGE_SIZE);
    expect(range()).toBe('1–50 von 120');
    expect(bridge.calls('get_title_sessions')).toEqual([]);
    expect(screen.getByRole('button', { name: 'Neuere' })).toHaveProperty('disabled', true);
    const newest = firstDate();
    fireEvent.click(screen.getByRole('button', { name: 'Ältere' }));
    await settle();
    expect(range()).toBe('51–100 von 120');
    fireEvent.click(screen.getByRole('button', { name: 'Ältere' }));
    await settle();
    expect(range()).toBe('101–120 von 120');
    expect(rows()).toHaveLength(20);
    expect(bridge.calls('get_title_sessions')).toEqual([
      { titleId: 1, offset: 50, limit: 50 },
      { titleId: 1, offset: 100, limit: 50 },
    ]);
    expect(screen.getByRole('button', { name: 'Ältere' })).toHaveProperty('disabled', true);
    serve(60);
    bridge.emit('sessions-changed');
    await settle();
    expect(range()).toBe('51–60 von 60');
    expect(rows()).toHaveLength(10);
    fireEvent.click(screen.getByRole('button', { name: 'Neuere' }));
    await settle();
    expect(range()).toBe('1–50 von 60');
    expect(firstDate()).toBe(newest);
  });

  it('an older page that cannot be read shows the error and keeps the rows shown', async () => {
    const bridge = bridgeWithTracking();
    const newest = Array.from({ length: SESSION_PAGE_SIZE }, (_, i) => session(i + 1));
    bridge.answer('get_title_detail', { ...detail(), sessions: newest, sessionTotal: 80 });
    bridge.fail('get_title_sessions', 'Datenbank nicht bereit.');
    await renderPage(<GameDetail titleId={1} />);
    fireEvent.click(screen.getByRole('button', { name: 'Ältere' }));
    await settle();
    expect(screen.getByText('Datenbank nicht bereit.')).toBeTruthy();
    expect(document.querySelector('.st-pager-range')?.textContent).toBe('1–50 von 80');
    // Asking again tries again.
    bridge.answer('get_title_sessions', [session(51)]);
    fireEvent.click(screen.getByRole('button', { name: 'Ältere' }));
    await settle();
    expect(document.querySelector('.st-pager-range')?.textContent).toBe('51–51 von 80');
    expect(screen.queryByText('Datenbank nicht bereit.')).toBeNull();
  });

  it('Enter on a session row opens its dialog and keeps the key from reaching it', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_title_detail', { ...detail(), sessions: [session(7)], sessionTotal: 1 });
    await renderPage(<GameDetail titleId={1} />);
    const row = document.querySelector<HTMLElement>('.st tbody tr')!;
    row.focus();
    expect(fireEvent.keyDown(row, { key: 'Enter' })).toBe(false);
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(document.activeElement?.textContent).toBe('Schließen');
    // the keypress of that Enter arrives at the focused "Schließen" and must not press it
    fireEvent.keyPress(document.activeElement!, { key: 'Enter', charCode: 13 });
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('the play status is chosen in the themed select and sent; "Kein Status" sends null', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_title_detail', detail(game(1, 'Hollow Tide', { playStatus: 'playing' })));
    await renderPage(<GameDetail titleId={1} />);
    const [status] = comboboxes();
    expect(status.textContent).toBe('Spiele ich');
    chooseOption(status, 'Durchgespielt');
    chooseOption(comboboxes()[0], 'Kein Status');
    await settle();
    expect(bridge.calls('set_play_status')).toEqual([
      { titleId: 1, status: 'completed' },
      { titleId: 1, status: null },
    ]);
  });

  it('the clips of this title: none shows no card; a reply draws them, a failure becomes the page error', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_title_detail', detail());
    await renderPage(<GameDetail titleId={1} />);
    expect(bridge.calls('list_clips')).toEqual([{ titleId: 1 }]);
    expect(screen.queryByText('Clips')).toBeNull();

    const clip = { id: 7, titleId: 1, platform: 'steam', sessionId: null, gameName: 'Hollow Tide', filePath: '/v/Hollow Tide 2026-12-01 20-00-00.mp4', thumbPath: null,
      durationSeconds: 30, sizeBytes: 1000, width: 1280, height: 720, createdAt: 1_764_615_600 };
    bridge.answer('list_clips', [clip]);
    bridge.emit('clips-changed', null);
    await settle();
    expect(screen.getByText('1 Clip aus diesem Spiel')).toBeTruthy();

    bridge.fail('list_clips', 'Datenbank nicht bereit.');
    bridge.emit('clips-changed', null);
    await settle();
    expect(screen.getByText('Datenbank nicht bereit.')).toBeTruthy();
  });
});
