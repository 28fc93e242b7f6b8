import { describe, expect, it } from 'vitest';
import { fireEvent, screen } from '@testing-library/react';
import { entry, game } from '../fixtures';
import { bridgeWithTracking, renderPage, settle } from '../testing';
import { GameDetail } from './GameDetail';
import { shownTotal } from './game';

const detail = (g = game(1, 'Hollow Tide')) => ({ game: g, sessions: [], averageSeconds: 0, longestSeconds: 0, firstPlayedAt: null });

describe('title detail', () => {
  it('an unknown title shows only the error with the program text', async () => {
    const bridge = bridgeWithTracking();
    bridge.fail('get_title_detail', 'Das Spiel (ID 42) ist nicht bekannt.');
    await renderPage(<GameDetail titleId={42} />);
    expect(screen.getByText('Spiel konnte nicht geladen werden')).toBeTruthy();
    expect(screen.getByText('Das Spiel (ID 42) ist nicht bekannt.')).toBeTruthy();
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
});
