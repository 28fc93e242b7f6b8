import { describe, expect, it } from 'vitest';
import { act, fireEvent, screen } from '@testing-library/react';
import { entry, game } from '../fixtures';
import { bridgeWithTracking, renderPage, settle } from '../testing';
import { loadGames } from '../data';
import { Library } from './Library';

const tabs = () => screen.getAllByRole('tab').map((t) => t.textContent);

describe('library page', () => {
  it('keeps the Epic option only while chosen, and words the subtitle by what is hidden', async () => {
    localStorage.setItem('orrelin.library.filter', 'epic');
    const bridge = bridgeWithTracking();
    bridge.answer('get_games', [game(1, 'Hollow Tide'), game(2, 'Copper Lanterns', { platforms: [entry({ platform: 'psn' })] })]);
    bridge.answer('get_settings_info', { metadataSyncRunning: false });
    const { rerender } = await renderPage(<Library onNavigate={() => {}} query="" />);
    expect(tabs()).toContain('Epic Games0');
    expect(screen.getByText('0 von 2 Spielen')).toBeTruthy();
    expect(screen.getByText('Dazu haben wir nichts gefunden')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: /^Alle/ }));
    expect(tabs().some((t) => t?.startsWith('Epic'))).toBe(false);
    expect(screen.getByText('2 Spiele aus Steam, Epic Games und PlayStation')).toBeTruthy();
    expect(localStorage.getItem('orrelin.library.filter')).toBe('all');
    rerender(<Library onNavigate={() => {}} query="copper" />);
    expect(screen.getByText('1 von 2 Spielen')).toBeTruthy();
  });

  it('a failed list shows the program text over the empty library', async () => {
    const bridge = bridgeWithTracking();
    bridge.fail('get_games', 'Datenbankfehler: no such table: games');
    await renderPage(<Library onNavigate={() => {}} query="" />);
    expect(screen.getByRole('alert').textContent).toContain('Datenbankfehler: no such table: games');
    expect(screen.getByText('Deine Bibliothek wartet auf Spiele')).toBeTruthy();
    // PlayStation is connected on the accounts page, and the text says so.
    expect(screen.getByText(/verbinde unter Konten deine PlayStation\.$/)).toBeTruthy();
  });

  it('draws the list read last at once while no change was announced, and asks again behind it', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_settings_info', { metadataSyncRunning: false });
    bridge.answer('get_games', [game(1, 'Hollow Tide'), game(2, 'Copper Lanterns')]);
    const page = <Library onNavigate={() => {}} query="" />;
    const { rerender } = await renderPage(page);
    rerender(<div />);
    let reply: (games: unknown) => void = () => {};
    bridge.answer('get_games', () => new Promise((resolve) => (reply = resolve)));
    rerender(page);
    expect(screen.getByText('2 Spiele aus Steam, Epic Games und PlayStation')).toBeTruthy();
    expect(bridge.calls('get_games')).toHaveLength(2);
    await act(async () => reply([game(1, 'Hollow Tide'), game(2, 'Copper Lanterns'), game(3, 'Saltglass')]));
    expect(screen.getByText('3 Spiele aus Steam, Epic Games und PlayStation')).toBeTruthy();

    // After a change the remembered list is not drawn as the current one.
    rerender(<div />);
    bridge.emit('library-changed');
    await settle();
    rerender(page);
    expect(screen.queryByText(/Spiele aus Steam/)).toBeNull();
    await act(async () => reply([game(1, 'Hollow Tide'), game(3, 'Saltglass')]));
    expect(screen.getByText('2 Spiele aus Steam, Epic Games und PlayStation')).toBeTruthy();
  });

  it('an unchanged reply keeps the list it replaces, so nothing drawn from it is drawn again', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_games', () => [game(1, 'Hollow Tide'), game(2, 'Copper Lanterns')]);
    const first = await loadGames();
    expect(await loadGames()).toBe(first);
    bridge.answer('get_games', () => [game(1, 'Hollow Tide'), game(2, 'Copper Lanterns', { totalSeconds: 60 })]);
    expect(await loadGames()).not.toBe(first);
  });
});
