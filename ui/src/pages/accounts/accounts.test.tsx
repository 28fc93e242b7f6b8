import { describe, expect, it } from 'vitest';
import { fireEvent, screen, within } from '@testing-library/react';
import { bridgeWithTracking, renderPage, settle } from '../testing';
import { AccountsPage } from './Accounts';
import { psnConnectionLabel, psnLinked } from './labels';

describe('connection labels', () => {
  it.each([
    [{ state: 'connected', connected: true }, 'Verbunden', 'success'],
    [{ state: 'syncing' }, 'Synchronisierung läuft', 'accent'],
    [{ state: 'auth_expired' }, 'Verbindung abgelaufen', 'danger'],
    [{ state: 'error' }, 'Synchronisierung fehlgeschlagen', 'danger'],
    [{ state: 'rate_limited' }, 'Synchronisierung pausiert', 'warning'],
    [{ state: 'offline' }, 'Nicht erreichbar', 'warning'],
    [{ state: 'disconnected', lastSyncStatus: 'auth_expired' }, 'Verbindung abgelaufen', 'danger'],
    [{ state: 'disconnected' }, 'Nicht verbunden', 'neutral'],
    [null, 'Nicht verbunden', 'neutral'],
  ])('%j reads %s', (status, label, tone) => expect(psnConnectionLabel(status)).toEqual({ label, tone }));

  it('an expired sign-in still counts as linked', () => {
    expect(psnLinked({ state: 'auth_expired', connected: false })).toBe(true);
    expect(psnLinked({ state: 'disconnected', connected: false })).toBe(false);
  });
});

const platforms = {
  steam: { installed: true, userName: null, steamId: null, gameCount: 1, libraryCount: 1, lastScanAt: null, scanWarnings: [], running: false },
  epic: {
    detected: true, lastScanAt: null, scanWarnings: [], launcherRunning: false,
    games: ['A', 'B', 'C', 'D', 'E'].map((name) => ({ name, installed: true })),
  },
  psn: { connected: false, state: 'disconnected' },
};

describe('accounts page', () => {
  it('a failed rescan turns the Steam card to failed and lists the error among the problems', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_platforms', platforms);
    bridge.fail('rescan_games', 'Steam-Bibliothek nicht lesbar: /mnt/x');
    await renderPage(<AccountsPage page={{ name: 'accounts' }} query="" onNavigate={() => {}} />);
    const steam = screen.getByRole('article', { name: 'Steam' });
    expect(within(steam).getByText('Kein angemeldetes Konto bei Steam gefunden')).toBeTruthy();
    expect(within(steam).getByText('nicht verfügbar')).toBeTruthy();
    fireEvent.click(within(steam).getByRole('button', { name: 'Synchronisieren' }));
    await settle();
    expect(within(steam).getByText('Synchronisierung fehlgeschlagen')).toBeTruthy();
    expect(within(steam).getByText('fehlgeschlagen')).toBeTruthy();
    fireEvent.click(within(steam).getByRole('button', { name: 'Fehlerdetails' }));
    const dialog = screen.getByRole('dialog', { name: 'Fehlerdetails zu Steam' });
    expect(within(dialog).getByText('Steam-Bibliothek nicht lesbar: /mnt/x')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    // Five installed Epic games: the first three and an ellipsis.
    expect(screen.getByText('5 Spiele · A, B, C …')).toBeTruthy();
  });
});
