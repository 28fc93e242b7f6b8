import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, within } from '@testing-library/react';
import { events, type DiscordStatus } from '../../../bridge';
import { bridgeWithTracking, idleStatus, renderPage, settle } from '../../testing';
import { DiscordCard } from './DiscordCard';

const preview = {
  details: 'Portal',
  state: 'Steam · heute 5 Min.',
  startedAt: 1_700_000_000,
  largeImage: 'https://img.test/cover.jpg',
  largeText: 'Portal · 1 Std. gespielt',
  smallImage: null,
  smallText: null,
  buttons: [
    { label: 'Quellarc', url: 'https://quellarc.example' },
    { label: 'Discord', url: 'https://quellarc.example/discord' },
  ],
};

function status(over: Partial<DiscordStatus> = {}): DiscordStatus {
  return { configured: true, enabled: true, state: 'connected', message: null, preview, communityConfigured: true, ...over };
}
const options = { buttons: true, stats: true, apps: false, websiteUrl: 'https://quellarc.example', inviteUrl: 'https://quellarc.example/discord' };

const portal = {
  sessionId: 1, appId: 400, titleId: 7, name: 'Portal', platform: 'steam', device: null, estimated: false,
  art: { platform: 'steam', id: 400 }, startedAt: 1_700_000_000, processCount: 1,
};

async function mount({ discord = status(), config = options as unknown, appsEnabled = true as boolean | null, games = [portal] } = {}) {
  const bridge = bridgeWithTracking(idleStatus({ activeGames: games }));
  bridge.answer('get_discord_status', discord);
  bridge.answer('get_discord_presence_config', config);
  bridge.answer('get_apps_overview', appsEnabled == null ? { apps: [] } : { enabled: appsEnabled, apps: [] });
  const view = await renderPage(<DiscordCard />);
  await settle();
  return { bridge, view };
}

const toggle = (name: string) => screen.getByRole('switch', { name }) as HTMLInputElement;

afterEach(() => {
  vi.useRealTimers();
});

describe('Discord card', () => {
  it('asks for options, app tracking and, once it listens, the status', async () => {
    const { bridge } = await mount();
    const asked = bridge.sent.map((s) => s.cmd).filter((c) => c.includes('discord') || c === 'get_apps_overview');
    expect(asked).toEqual(['get_discord_presence_config', 'get_apps_overview', 'get_discord_status']);
    expect(toggle('Discord Rich Presence').checked).toBe(true);
    expect(toggle('Discord Rich Presence').disabled).toBe(false);
  });

  it('a connected presence shows its pill, note and what the profile shows', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] });
    vi.setSystemTime(new Date(1_700_000_100 * 1000));
    await mount();
    expect(screen.getByText('Verbunden')).toBeTruthy();
    expect(screen.getByText('Über die Discord App auf diesem PC')).toBeTruthy();
    const shown = screen.getByText('Wird angezeigt').parentElement!;
    expect(within(shown).getByText('Spielt Quellarc')).toBeTruthy();
    expect(within(shown).getByText('Portal')).toBeTruthy();
    expect(within(shown).getByText('Steam · heute 5 Min.')).toBeTruthy();
    expect(within(shown).getByText('00:01:40 vergangen')).toBeTruthy();
    expect(within(shown).getByText('Beim Überfahren des Bildes: Portal · 1 Std. gespielt')).toBeTruthy();
    const buttons = Array.from(shown.querySelectorAll('.discord-preview-button'));
    expect(buttons.map((b) => [b.textContent, b.getAttribute('data-tip')])).toEqual([
      ['Quellarc', 'https://quellarc.example'],
      ['Discord', 'https://quellarc.example/discord'],
    ]);
    expect(shown.querySelector('.discord-preview-art img')).toBeTruthy();
    expect(shown.querySelector('.discord-preview-art')!.getAttribute('data-tip')).toBe('Portal · 1 Std. gespielt');
    // The clock runs while a start time is shown.
    act(() => {
      vi.advanceTimersByTime(2000);
    });
    expect(within(shown).getByText('00:01:42 vergangen')).toBeTruthy();
  });

  it('shows the Discord mark without a cover image or without a running game', async () => {
    for (const setup of [{ discord: status({ preview: { ...preview, largeImage: null } }) }, { games: [] }]) {
      const { view } = await mount(setup);
      expect(document.querySelector('.discord-preview-art img')).toBeNull();
      expect(document.querySelector('.discord-preview-art')!.children.length).toBe(1);
      view.unmount();
    }
  });

  it('state labels, messages and the preview label follow the status', async () => {
    const { bridge } = await mount({ discord: status({ state: 'discord_not_running', message: 'Discord ist nicht gestartet.' }) });
    expect(screen.getByText('Discord läuft nicht')).toBeTruthy();
    expect(screen.getByText('Discord ist nicht gestartet.')).toBeTruthy();
    expect(screen.getByText('Vorschau')).toBeTruthy();
    const cases: [string, string][] = [
      ['connecting', 'Verbindet …'],
      ['error', 'Fehler'],
      ['disabled', 'Aus'],
    ];
    for (const [state, label] of cases) {
      act(() => bridge.emit('discord-status', status({ state, enabled: state !== 'disabled' })));
      expect(screen.getByText(label)).toBeTruthy();
    }
    expect(toggle('Discord Rich Presence').checked).toBe(false);
    act(() => bridge.emit('discord-status', status({ state: 'something_new', preview: null })));
    expect(document.querySelector('.status-pill')).toBeNull();
    expect(screen.queryByText('Vorschau')).toBeNull();
  });

  it('without an application id it explains the set-up and keeps the switch off', async () => {
    // The stored setting is on by default, so a build without an id reports it enabled.
    for (const enabled of [false, true]) {
      const { view } = await mount({ discord: status({ configured: false, enabled, state: 'not_configured' }) });
      expect(screen.getByText('Noch nicht verfügbar: Für diese Version von Quellarc ist keine Anwendung bei Discord hinterlegt.')).toBeTruthy();
      expect(toggle('Discord Rich Presence').checked).toBe(false);
      expect(toggle('Discord Rich Presence').disabled).toBe(true);
      const alert = screen.getByText('Einrichtung erforderlich').closest('.alert')!;
      expect(alert.textContent).toContain('Application ID in CMakeLists.txt (ORRELIN_DISCORD_APP_ID) eintragen.');
      expect(alert.textContent).toContain('Anleitung: README → „Discord“.');
      expect(screen.queryByText('Verbindung')).toBeNull();
      expect(screen.queryByRole('switch', { name: 'Spielzeit in Discord anzeigen' })).toBeNull();
      expect(screen.queryByRole('switch', { name: 'Apps in Discord anzeigen' })).toBeNull();
      expect(screen.getByText('Datenschutz')).toBeTruthy();
      expect(screen.getByText('Vorschau')).toBeTruthy();
      view.unmount();
    }
  });

  it('a late answer to the first request does not replace a newer event', async () => {
    const bridge = bridgeWithTracking();
    let answer: (s: DiscordStatus) => void = () => {};
    bridge.answer('get_discord_presence_config', options);
    bridge.answer('get_apps_overview', { enabled: true, apps: [] });
    bridge.answer('get_discord_status', () => new Promise((resolve) => (answer = resolve)));
    await renderPage(<DiscordCard />);
    await settle();
    expect(bridge.calls('get_discord_status')).toHaveLength(1);
    act(() => bridge.emit('discord-status', status({ state: 'connected' })));
    await act(async () => answer(status({ state: 'connecting', enabled: false })));
    expect(screen.getByText('Verbunden')).toBeTruthy();
    expect(screen.queryByText('Verbindet …')).toBeNull();
    expect(toggle('Discord Rich Presence').checked).toBe(true);
  });

  it('the switch is off and disabled until the status is known', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_discord_presence_config', options);
    bridge.answer('get_discord_status', () => new Promise(() => {}));
    await renderPage(<DiscordCard />);
    expect(toggle('Discord Rich Presence').checked).toBe(false);
    expect(toggle('Discord Rich Presence').disabled).toBe(true);
    expect(screen.queryByText('Einrichtung erforderlich')).toBeNull();
  });

  it('switching shows the answered status; a refusal becomes the card error', async () => {
    const { bridge } = await mount();
    bridge.answer('set_discord_rpc', status({ enabled: false, state: 'connected' }));
    fireEvent.click(toggle('Discord Rich Presence'));
    await settle();
    expect(bridge.calls('set_discord_rpc')).toEqual([{ enabled: false }]);
    expect(toggle('Discord Rich Presence').checked).toBe(false);

    bridge.fail('set_discord_rpc', 'Datenbankfehler: voll');
    fireEvent.click(toggle('Discord Rich Presence'));
    await settle();
    expect(screen.getByRole('alert').textContent).toContain('Datenbankfehler: voll');
    // The next attempt clears it.
    bridge.answer('set_discord_rpc', status());
    fireEvent.click(toggle('Discord Rich Presence'));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('an answer to the switch that is older than an event keeps the event\'s connection state', async () => {
    const { bridge } = await mount();
    let answer: (s: DiscordStatus) => void = () => {};
    bridge.answer('set_discord_rpc', () => new Promise((resolve) => (answer = resolve)));
    fireEvent.click(toggle('Discord Rich Presence'));
    await settle();
    // The thread already disconnected; the answer was taken before it did.
    act(() => bridge.emit('discord-status', status({ state: 'disabled', enabled: false })));
    await act(async () => answer(status({ state: 'connected', enabled: false })));
    expect(screen.getByText('Aus')).toBeTruthy();
    expect(screen.queryByText('Verbunden')).toBeNull();
    expect(toggle('Discord Rich Presence').checked).toBe(false);

    // Switched on again with no event on the way: the answer is shown as it is.
    bridge.answer('set_discord_rpc', status({ state: 'connecting', enabled: true }));
    fireEvent.click(toggle('Discord Rich Presence'));
    await settle();
    expect(screen.getByText('Verbindet …')).toBeTruthy();
    expect(toggle('Discord Rich Presence').checked).toBe(true);
  });

  it('option toggles send both options with buttons on and show the answer', async () => {
    const { bridge } = await mount();
    bridge.answer('set_discord_presence_config', (args: Record<string, unknown>) => ({ ...options, ...args, buttons: true }));
    fireEvent.click(toggle('Apps in Discord anzeigen'));
    await settle();
    fireEvent.click(toggle('Spielzeit in Discord anzeigen'));
    await settle();
    expect(bridge.calls('set_discord_presence_config')).toEqual([
      { buttons: true, stats: true, apps: true },
      { buttons: true, stats: false, apps: true },
    ]);
    expect(toggle('Apps in Discord anzeigen').checked).toBe(true);
    expect(toggle('Spielzeit in Discord anzeigen').checked).toBe(false);
  });

  it('a change in flight disables every switch and a failure is shown', async () => {
    const { bridge } = await mount();
    let finish: (v: unknown) => void = () => {};
    bridge.answer('set_discord_presence_config', () => new Promise((resolve) => (finish = resolve)));
    fireEvent.click(toggle('Apps in Discord anzeigen'));
    await settle();
    expect(toggle('Spielzeit in Discord anzeigen').disabled).toBe(true);
    expect(toggle('Discord Rich Presence').disabled).toBe(true);
    await act(async () => finish({ ...options, apps: true }));
    expect(toggle('Spielzeit in Discord anzeigen').disabled).toBe(false);

    bridge.fail('set_discord_presence_config', 'Datenbankfehler: gesperrt');
    fireEvent.click(toggle('Spielzeit in Discord anzeigen'));
    await settle();
    expect(screen.getByRole('alert').textContent).toContain('Datenbankfehler: gesperrt');
    expect(toggle('Spielzeit in Discord anzeigen').checked).toBe(true);
  });

  it('texts follow the options and warn when app tracking is off', async () => {
    await mount({ config: { ...options, stats: true, apps: true }, appsEnabled: false });
    const appsRow = screen.getByText('Apps anzeigen').parentElement!;
    expect(appsRow.textContent).toContain('mit Laufzeit und deiner Zeit heute. Spiele haben immer Vorrang.');
    expect(appsRow.textContent).toContain('App-Tracking ist gerade aus: Schalte es unter Apps ein, damit hier etwas erscheint.');
    const privacy = screen.getByText('Datenschutz').parentElement!.textContent!;
    expect(privacy).toContain('das Cover des Spiels sowie deine Spielzeit heute und die Gesamtspielzeit des Spiels. Ohne Spiel: der Name der App');
  });

  it('without play time and apps the texts are the short ones; an unknown app-tracking state warns nothing', async () => {
    await mount({ config: { ...options, stats: false, apps: false }, appsEnabled: null });
    const appsRow = screen.getByText('Apps anzeigen').parentElement!;
    expect(appsRow.textContent).toContain('mit Laufzeit. Spiele haben immer Vorrang.');
    expect(appsRow.textContent).not.toContain('App-Tracking ist gerade aus');
    const privacy = screen.getByText('Datenschutz').parentElement!.textContent!;
    expect(privacy).toContain('das Cover des Spiels. Keine Historie, keine Kontodaten.');
  });

  it('failed loads become the card error', async () => {
    const bridge = bridgeWithTracking();
    bridge.fail('get_discord_presence_config', 'Datenbankfehler: a');
    bridge.fail('get_apps_overview', 'egal');
    bridge.answer('get_discord_status', status());
    await renderPage(<DiscordCard />);
    await settle();
    expect(screen.getByRole('alert').textContent).toContain('Datenbankfehler: a');
    expect(screen.queryByRole('switch', { name: 'Spielzeit in Discord anzeigen' })).toBeNull();
  });

  it('unsubscribes when removed, also when removed before the subscription stood', async () => {
    const off = vi.fn();
    let subscribed: (off: () => void) => void = () => {};
    const spy = vi.spyOn(events, 'onDiscordStatus').mockImplementation(() => new Promise((resolve) => (subscribed = resolve)));
    const { bridge, view } = await mount();
    expect(bridge.calls('get_discord_status')).toEqual([]);  // asked only once it listens
    await act(async () => subscribed(off));
    expect(bridge.calls('get_discord_status')).toHaveLength(1);
    view.unmount();
    expect(off).toHaveBeenCalledTimes(1);

    const late = vi.fn();
    const second = await renderPage(<DiscordCard />);
    second.unmount();
    await act(async () => subscribed(late));
    expect(late).toHaveBeenCalledTimes(1);
    expect(bridge.calls('get_discord_status')).toHaveLength(1);
    spy.mockRestore();
  });
});
