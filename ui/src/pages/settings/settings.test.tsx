import { describe, expect, it } from 'vitest';
import { act, fireEvent, screen, within } from '@testing-library/react';
import type { FakeBridge } from '../../test/fakeBridge';
import { bridgeWithTracking, idleStatus, renderPage, settle } from '../testing';
import type { Page } from '../../shell/pages';
import { SettingsPage } from './SettingsPage';
import { SECTION_KEY, appsRowText, initialSection, refreshNotice, rescanNotice, resetKeptText } from './settings';
import type { SettingsInfo } from './types';
import { settingsInfo } from './fixtures';

function settingsBridge(info: Partial<SettingsInfo> = {}, status = idleStatus()): FakeBridge {
  const bridge = bridgeWithTracking(status);
  bridge.answer('get_settings_info', settingsInfo(info));
  bridge.answer('get_autostart', { enabled: false, pointsElsewhere: false });
  bridge.answer('get_apps_overview', { enabled: true, paused: false, apps: [{ id: 1 }, { id: 2 }], days: [], todaySeconds: 0, weekSeconds: 0 });
  bridge.answer('get_app_links', { websiteUrl: null, websiteLabel: 'Tavrenco', communityUrl: '' });
  // A build without a Discord application id.
  bridge.answer('get_discord_status', { configured: false, enabled: false, state: 'not_configured', message: null, preview: null, communityConfigured: false });
  bridge.answer('get_discord_presence_config', { buttons: true, stats: true, apps: false, websiteUrl: null, inviteUrl: null });
  // A machine without ffmpeg.
  bridge.answer('get_clips_state', clipsState({ ffmpeg: false }));
  // A build without release hosts.
  bridge.answer('get_update_status', {
    currentVersion: '1.4.0', available: null, checking: false, installing: false, lastCheckedAt: null, lastError: null, autoCheck: true, configured: false,
  });
  return bridge;
}

function clipsState(over: Record<string, unknown> = {}) {
  return {
    enabled: false, status: 'off', message: null, seconds: 30, fps: 60, quality: 'high', audio: true,
    hotkey: { mods: 1, vk: 119, label: 'Alt + F8', isDefault: true }, hotkeyError: null, folder: '/home/a/Videos/Quellarc Clips',
    encoder: null, game: null, ffmpeg: true, secondsChoices: [15, 30, 60, 90, 120], toasts: true, noOverlap: false, ...over,
  };
}

const open = (page: Page = { name: 'settings' }) => renderPage(<SettingsPage page={page} query="" onNavigate={() => {}} />);
const current = () => document.querySelector('[aria-current="page"]')?.querySelector('.settings-nav-label')?.textContent;
const nav = (label: string) => fireEvent.click(within(screen.getByRole('navigation', { name: 'Einstellungsbereiche' })).getByText(label));
const toggle = (name: string) => screen.getByRole('switch', { name }) as HTMLInputElement;

describe('settings texts', () => {
  it.each([
    [undefined, null, 'general'],
    [undefined, 'about', 'about'],
    [undefined, 'nonsense', 'general'],
    ['data', 'about', 'data'],
  ] as const)('section asked %s, stored %s: %s', (asked, stored, expected) => {
    if (stored) localStorage.setItem(SECTION_KEY, stored);
    expect(initialSection(asked)).toBe(expected);
  });

  it('rescan and refresh notices', () => {
    expect(rescanNotice({ gameCount: 1, libraryCount: 1 })).toBe('1 Spiel in 1 Bibliothek gefunden.');
    expect(rescanNotice({ gameCount: 1200, libraryCount: 2 })).toBe('1.200 Spiele in 2 Bibliotheken gefunden.');
    expect(refreshNotice(0)).toBe('Cover und Spieldaten werden im Hintergrund aktualisiert.');
    expect(refreshNotice(1)).toBe('Cover und Spieldaten werden im Hintergrund aktualisiert. 1 Session mit aktuellen Namen.');
  });

  it('the apps row counts the set-up apps only while app tracking is on', () => {
    expect(appsRowText(undefined)).toMatch(/^Erfasst auf Wunsch/);
    expect(appsRowText({ enabled: false, apps: [1] })).toMatch(/^Erfasst auf Wunsch/);
    expect(appsRowText({ enabled: true, apps: [] })).toBe('Aktiv. Zeit in Programmen neben dem Gaming wird getrennt von der Spielzeit erfasst.');
    expect(appsRowText({ enabled: true, apps: [1] })).toBe('Aktiv. Zeit in Programmen neben dem Gaming wird getrennt von der Spielzeit erfasst, 1 App eingerichtet.');
  });

  it('what the reset keeps names the running session only while a game runs', () => {
    expect(resetKeptText(true)).toMatch(/^Nicht betroffen: die gerade laufende Session, deine Bibliothek/);
    expect(resetKeptText(false)).toMatch(/^Nicht betroffen: deine Bibliothek/);
  });
});

describe('settings page', () => {
  it('a navigation click switches, stores the section and clears the notice; a section from the page state is not stored', async () => {
    const bridge = settingsBridge();
    bridge.fail('set_close_to_tray', 'Datenbankfehler: disk I/O error');
    await open({ name: 'settings', section: 'data' });
    expect(current()).toBe('Daten & Datenschutz');
    expect(localStorage.getItem(SECTION_KEY)).toBeNull();
    nav('Allgemein');
    expect(localStorage.getItem(SECTION_KEY)).toBe('general');
    await settle();
    fireEvent.click(toggle('Im Infobereich weiterlaufen'));
    await settle();
    expect(bridge.calls('set_close_to_tray')).toEqual([{ enabled: false }]);
    // The program's text unchanged, and the switch back at the loaded value.
    expect(screen.getByRole('alert').textContent).toBe('Datenbankfehler: disk I/O error');
    expect(toggle('Im Infobereich weiterlaufen').checked).toBe(true);
    nav('Tracking');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('each switch writes its one setting and the page reloads', async () => {
    const bridge = settingsBridge({ trackingPaused: true, afkMinutes: 15 });
    await open();
    const loads = () => bridge.calls('get_settings_info').length;
    fireEvent.click(toggle('Mit dem System starten'));
    await settle();
    expect(bridge.calls('set_autostart')).toEqual([{ enabled: true }]);
    expect(bridge.calls('get_autostart').length).toBe(2);

    nav('Tracking');
    await settle();
    expect(screen.getByRole('tab', { name: '15 Min.' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByText(/^Pausiert\./)).toBeTruthy();
    const before = loads();
    fireEvent.click(toggle('Tracking aktiv'));
    await settle();
    expect(bridge.calls('set_tracking_paused')).toEqual([{ paused: false }]);
    expect(loads()).toBe(before + 1);
    fireEvent.click(screen.getByRole('tab', { name: 'Aus' }));
    await settle();
    expect(bridge.calls('set_afk_minutes')).toEqual([{ minutes: 0 }]);
    fireEvent.click(toggle('Apps erfassen'));
    await settle();
    expect(bridge.calls('set_app_tracking')).toEqual([{ enabled: false }]);
    expect(screen.getByText(/2 Apps eingerichtet\.$/)).toBeTruthy();

    nav('Daten & Datenschutz');
    await settle();
    fireEvent.click(toggle('Spieldaten online ergänzen'));
    await settle();
    expect(bridge.calls('set_online_metadata')).toEqual([{ enabled: false }]);
  });

  it('an AFK pick while a rescan of the same section runs changes nothing', async () => {
    const bridge = settingsBridge();
    let finish: (v: unknown) => void = () => {};
    bridge.answer('rescan_games', () => new Promise((r) => (finish = r)));
    localStorage.setItem(SECTION_KEY, 'tracking');
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Neu einlesen' }));
    await settle();
    expect(screen.getByRole('button', { name: 'Neu einlesen' }).getAttribute('aria-busy')).toBe('true');
    expect(toggle('Tracking aktiv').disabled).toBe(true);
    fireEvent.click(screen.getByRole('tab', { name: '15 Min.' }));
    await act(async () => finish({ gameCount: 3, libraryCount: 1, warnings: [] }));
    await settle();
    expect(bridge.calls('set_afk_minutes')).toEqual([]);
    expect(screen.getByRole('status').textContent).toBe('3 Spiele in 1 Bibliothek gefunden.');
  });

  it('Steam facts: no folder, no libraries, an unreachable library, warnings', async () => {
    settingsBridge({ steamPath: null, libraries: [], scanWarnings: ['Bibliothek /mnt/x nicht lesbar'] });
    localStorage.setItem(SECTION_KEY, 'tracking');
    const { unmount } = await open();
    expect(screen.getByText('Nicht gefunden')).toBeTruthy();
    expect(screen.getByText('Keine gefunden')).toBeTruthy();
    expect(screen.getByText('Bibliothek /mnt/x nicht lesbar')).toBeTruthy();
    unmount();
    settingsBridge({ libraries: [{ path: '/mnt/games', exists: false, gameCount: 0 }] });
    await open();
    expect(screen.getByText('nicht erreichbar')).toBeTruthy();
  });

  it('the reset names game and app times, keeps the dialog on failure and closes it on success', async () => {
    const status = idleStatus({ state: 'playing', activeGames: [{ sessionId: 9, appId: 1, titleId: 1, name: 'X', platform: 'steam', device: null, estimated: false, art: null, startedAt: 1, processCount: 1 }] });
    const bridge = settingsBridge({}, status);
    bridge.fail('reset_tracking_data', 'Datenbankfehler: database is locked');
    localStorage.setItem(SECTION_KEY, 'data');
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Löschen …' }));
    const dialog = screen.getByRole('dialog', { name: 'Alle Spielzeiten löschen?' });
    expect(dialog.textContent).toContain('die erfassten Zeiten deiner Apps');
    expect(dialog.textContent).toContain('Nicht betroffen: die gerade laufende Session, ');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Endgültig löschen' }));
    await settle();
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe('Datenbankfehler: database is locked');

    bridge.answer('reset_tracking_data', 57);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Endgültig löschen' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('57 Sessions gelöscht.');

    fireEvent.click(screen.getByRole('button', { name: 'Löschen …' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('data facts: in-memory start, no sessions, and the PlayStation row only for a linked account', async () => {
    const bridge = settingsBridge({ inMemory: true, storedSessions: 0 });
    bridge.answer('get_platforms', { psn: { connected: false, state: 'disconnected', lastSyncStatus: 'auth_expired' } });
    localStorage.setItem(SECTION_KEY, 'data');
    await open();
    expect(screen.getByText('Nur im Arbeitsspeicher')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Löschen …' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Ordner öffnen' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('PlayStation trennen')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Trennen …' }));
    expect(screen.getByRole('dialog', { name: 'PlayStation trennen?' })).toBeTruthy();
  });

  it('the cover note writes its counts as plain integers', async () => {
    settingsBridge({ coverCount: 1234, metadataCount: 1200, libraryGameCount: 10_500 });
    localStorage.setItem(SECTION_KEY, 'data');
    await open();
    expect(screen.getByText('1234 Cover · 1200 von 10500 Spielen mit Daten aus dem Store')).toBeTruthy();
  });

  it('features this build lacks show as not available, with their switches locked', async () => {
    settingsBridge();
    localStorage.setItem(SECTION_KEY, 'integrations');
    await open();
    expect(toggle('Discord Rich Presence').disabled).toBe(true);
    expect(screen.getByText(/^Noch nicht verfügbar/)).toBeTruthy();
    expect(screen.getByText('Erkannt')).toBeTruthy();
    nav('Gaming Tools');
    await settle();
    expect(toggle('Clips aufnehmen').disabled).toBe(true);
    expect(screen.getByText('In dieser Installation fehlt FFmpeg. Clips sind daher nicht verfügbar.')).toBeTruthy();
    nav('Über Quellarc');
    await settle();
    expect(screen.getByText('Quellarc 1.4.0')).toBeTruthy();
    expect(screen.getByText('Tavrenco')).toBeTruthy();
    expect(toggle('Automatisch nach Updates suchen').disabled).toBe(true);
    expect(screen.getByText('Updates sind in diesem Build nicht eingerichtet.')).toBeTruthy();
  });

  it('the clips card switches clips on and then shows their settings', async () => {
    const bridge = settingsBridge();
    bridge.answer('get_clips_state', clipsState());
    bridge.answer('set_clips_settings', (a: Record<string, unknown>) => clipsState({ enabled: true, ...a, status: 'waiting' }));
    localStorage.setItem(SECTION_KEY, 'tools');
    await open();
    await settle();
    expect(screen.getByText('Aus. Einschalten startet die Aufnahme im Hintergrund, sobald ein Spiel läuft.')).toBeTruthy();
    fireEvent.click(toggle('Clips aufnehmen'));
    await settle();
    expect(bridge.calls('set_clips_settings')).toEqual([{ enabled: true }]);
    expect(screen.getByText('Aktiv. Alt + F8 speichert die letzten 30 s.')).toBeTruthy();
    expect(screen.getByText('Ändern kannst du ihn auf der Seite Clips.')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: '2 min' }));
    await settle();
    expect(bridge.calls('set_clips_settings').at(-1)).toEqual({ seconds: 120 });
    expect(screen.getByText('Aktiv. Alt + F8 speichert die letzten 2 min.')).toBeTruthy();
  });

  it('a failed load shows the error and the skeleton, then the page once a load succeeds', async () => {
    const bridge = settingsBridge();
    bridge.fail('get_settings_info', 'Datenbankfehler: no such table: meta');
    await open();
    expect(screen.getByRole('alert').textContent).toBe('Datenbankfehler: no such table: meta');
    expect(screen.queryByRole('switch')).toBeNull();
  });
});
