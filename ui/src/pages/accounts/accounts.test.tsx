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

const page = () => <AccountsPage page={{ name: 'accounts' }} query="" onNavigate={() => {}} />;
const connected = {
  connected: true, state: 'connected', onlineId: 'FakeOnline', consentAt: 1, connectedAt: 1_700_000_000,
  lastSyncAt: 1_700_000_100, lastSyncStatus: 'ok', message: '3 Spiele synchronisiert, Trophäen für 2 zugeordnet.',
  retryAt: null, presence: { online: true, platform: 'PS5', gameName: 'Astro Trip', device: 'PS5', since: null },
  presenceCheckedAt: 1_700_000_200, pollIntervalSeconds: 60, titleCount: 3, importedSeconds: 7200,
};

describe('PlayStation card', () => {
  it('connects with a pasted code once consent is given and at least 40 characters are there', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_platforms', platforms);
    bridge.answer('psn_connect', connected);
    await renderPage(page());
    const card = screen.getByRole('article', { name: 'PlayStation' });
    expect(within(card).getByText('Nicht verbunden')).toBeTruthy();
    fireEvent.click(within(card).getByRole('button', { name: 'Konto verbinden' }));
    const dialog = screen.getByRole('dialog', { name: 'PlayStation verbinden' });
    const input = within(dialog).getByLabelText('NPSSO-Code') as HTMLInputElement;
    const connect = within(dialog).getByRole('button', { name: 'Verbinden' }) as HTMLButtonElement;
    expect(input.disabled).toBe(true);
    expect((within(dialog).getByRole('button', { name: 'NPSSO Code abrufen' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(dialog).getByRole('checkbox'));
    fireEvent.change(input, { target: { value: `  ${'a'.repeat(39)}  ` } });
    expect(connect.disabled).toBe(true);
    fireEvent.change(input, { target: { value: ` ${'a'.repeat(40)} ` } });
    expect(connect.disabled).toBe(false);
    fireEvent.click(within(dialog).getByRole('button', { name: 'NPSSO Code abrufen' }));
    fireEvent.click(connect);
    await settle();
    expect(bridge.calls('open_psn_page')).toEqual([{ page: 'npsso' }]);
    expect(bridge.calls('psn_connect')).toEqual([{ npsso: ` ${'a'.repeat(40)} `, consent: true }]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(within(card).getByText('Verbunden')).toBeTruthy();
    expect(within(card).getByText('FakeOnline')).toBeTruthy();
    expect(within(card).getByText('3 Spiele · 2 Std. importiert')).toBeTruthy();
    expect(within(card).getByText('Astro Trip')).toBeTruthy();
  });

  it('keeps the dialog and the code open on a refused code', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_platforms', platforms);
    bridge.fail('psn_connect', 'Der NPSSO Code ist ungültig oder abgelaufen.');
    await renderPage(page());
    fireEvent.click(screen.getByRole('button', { name: 'Konto verbinden' }));
    const dialog = screen.getByRole('dialog', { name: 'PlayStation verbinden' });
    fireEvent.click(within(dialog).getByRole('checkbox'));
    fireEvent.change(within(dialog).getByLabelText('NPSSO-Code'), { target: { value: 'b'.repeat(64) } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Verbinden' }));
    await settle();
    expect(within(dialog).getByText('Der NPSSO Code ist ungültig oder abgelaufen.')).toBeTruthy();
    expect((within(dialog).getByLabelText('NPSSO-Code') as HTMLInputElement).value).toBe('b'.repeat(64));
  });

  it('an expired sign-in offers disconnect and reconnect but no sync, and lists its problems', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_platforms', {
      ...platforms,
      psn: { ...connected, connected: false, state: 'auth_expired', lastSyncStatus: 'rate_limited', presence: null,
        message: 'Die Anmeldung bei PlayStation ist abgelaufen. Bitte verbinde dein Konto erneut.' },
    });
    await renderPage(page());
    const card = screen.getByRole('article', { name: 'PlayStation' });
    expect(within(card).getByText('Verbindung abgelaufen')).toBeTruthy();
    expect(within(card).getByRole('button', { name: 'Trennen' })).toBeTruthy();
    expect(within(card).getByRole('button', { name: 'Erneut verbinden' })).toBeTruthy();
    expect(within(card).queryByRole('button', { name: 'Synchronisieren' })).toBeNull();
    fireEvent.click(within(card).getByRole('button', { name: 'Fehlerdetails' }));
    const dialog = screen.getByRole('dialog', { name: 'Fehlerdetails zu PlayStation' });
    expect(within(dialog).getByText('Letzter Synchronisierungsversuch: rate_limited')).toBeTruthy();
  });

  it('disconnects and deletes the data', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_platforms', { ...platforms, psn: connected });
    bridge.answer('psn_disconnect', { connected: false, state: 'disconnected', titleCount: 0, importedSeconds: 0 });
    await renderPage(page());
    const card = screen.getByRole('article', { name: 'PlayStation' });
    fireEvent.click(within(card).getByRole('button', { name: 'Synchronisieren' }));
    await settle();
    expect(bridge.calls('psn_sync')).toHaveLength(1);
    fireEvent.click(within(card).getByRole('button', { name: 'Trennen' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Trennen und Daten löschen' }));
    await settle();
    expect(bridge.calls('psn_disconnect')).toEqual([{ deleteData: true }]);
    expect(within(card).getByText('Nicht verbunden')).toBeTruthy();
    expect(within(card).getByRole('button', { name: 'Konto verbinden' })).toBeTruthy();
  });
});
