import { describe, expect, it, vi } from 'vitest';
import { api, errorText, events } from './api';
import { convertFileSrc, convertVideoSrc, getCurrentWindow, listen, listenerCount, NO_BRIDGE_MESSAGE } from './core';
import { installFakeBridge } from '../test/fakeBridge';

async function sentBy(call: () => Promise<unknown>) {
  const bridge = installFakeBridge();
  await call();
  expect(bridge.sent).toHaveLength(1);
  return bridge.sent[0];
}

describe('api argument shaping', () => {
  it.each([
    ['clips without a title sends null', () => api.clips(), 'list_clips', { titleId: null }],
    ['clips of title 7', () => api.clips(7), 'list_clips', { titleId: 7 }],
    ['ignoring defaults to steam', () => api.setGameIgnored(10, true), 'set_game_ignored', { appId: 10, ignored: true, platform: 'steam' }],
    ['ignoring keeps a given platform', () => api.setGameIgnored(3, false, 'epic'), 'set_game_ignored', { appId: 3, ignored: false, platform: 'epic' }],
    ['clips folder without argument', () => api.chooseClipsFolder(), 'choose_clips_folder', { reset: false }],
    ['clips folder reset', () => api.chooseClipsFolder(true), 'choose_clips_folder', { reset: true }],
    ['popup without second argument', () => api.crosshairPopup(true), 'crosshair_popup', { open: true, blurred: false }],
    ['popup blurred', () => api.crosshairPopup(false, true), 'crosshair_popup', { open: false, blurred: true }],
    ['timeline with only a limit', () => api.timeline(undefined, undefined, undefined, 50), 'get_timeline', { limit: 50 }],
    ['timeline with every key', () => api.timeline('psn', 'last7', { startedAt: 5, id: 2 }, 20), 'get_timeline', { platform: 'psn', range: 'last7', before: { startedAt: 5, id: 2 }, limit: 20 }],
    ['clip settings sent flat', () => api.setClipsSettings({ enabled: true }), 'set_clips_settings', { enabled: true }],
    ['presence settings sent flat', () => api.setDiscordPresenceConfig({ stats: false }), 'set_discord_presence_config', { stats: false }],
    ['crosshair look nested under config', () => api.setCrosshairConfig({ size: 4 }), 'set_crosshair_config', { config: { size: 4 } }],
    ['no-argument command sends an empty object', () => api.startupStatus(), 'get_startup_status', {}],
    ['begin without a time', () => api.startupBegin(), 'startup_begin', {}],
    ['manual session keeps the parameter order', () => api.addManualSession(4, 'psn', 100, 200), 'add_manual_session', { titleId: 4, platform: 'psn', startedAt: 100, endedAt: 200 }],
  ])('%s', async (_name, call, cmd, args) => {
    const sent = await sentBy(call);
    expect(sent.cmd).toBe(cmd);
    expect(sent.args).toStrictEqual(args);
  });

  it('has 76 methods, each naming its own snake_case command', async () => {
    const bridge = installFakeBridge();
    const names = Object.keys(api) as (keyof typeof api)[];
    expect(names).toHaveLength(76);
    for (const name of names) await (api[name] as (...a: unknown[]) => Promise<unknown>)(1, true, 1);
    const cmds = bridge.sent.map((s) => s.cmd);
    expect(new Set(cmds).size).toBe(76);
    for (const cmd of cmds) expect(cmd).toMatch(/^[a-z]+(_[a-z]+)*$/);
    expect(cmds).not.toContain('window_ready');
    expect(cmds).not.toContain('get_clip_toast');
  });

  it('resolves with the reply unchanged', async () => {
    const bridge = installFakeBridge();
    const reply = { state: 'ready', steps: [] };
    bridge.answer('get_startup_status', reply);
    await expect(api.startupStatus()).resolves.toStrictEqual(reply);
  });

  it('rejects with the program text as a plain string', async () => {
    const bridge = installFakeBridge();
    bridge.fail('delete_session', 'Datenbankfehler: locked');
    const err = await api.deleteSession(1).catch((e: unknown) => e);
    expect(err).toBe('Datenbankfehler: locked');
    expect(errorText(err)).toBe('Datenbankfehler: locked');
  });

  it('rejects with a page error outside the program', async () => {
    const err = await api.games().catch((e: unknown) => e);
    expect(err).toBeInstanceOf(Error);
    expect(errorText(err)).toBe(NO_BRIDGE_MESSAGE);
  });
});

describe('errorText', () => {
  it.each([
    ['Das Spiel (ID 4) ist nicht bekannt.', 'Das Spiel (ID 4) ist nicht bekannt.'],
    [new Error('kaputt'), 'kaputt'],
    [new TypeError('undefined is not a function'), 'undefined is not a function'],
    [42, 'Unbekannter Fehler'],
    [null, 'Unbekannter Fehler'],
    [undefined, 'Unbekannter Fehler'],
    [{}, 'Unbekannter Fehler'],
    [{ message: 'kein Error-Objekt' }, 'Unbekannter Fehler'],
  ])('%j -> %s', (input, expected) => {
    expect(errorText(input)).toBe(expected);
  });
});

describe('events', () => {
  it('hands status payloads unwrapped and calls notifications without argument', async () => {
    const bridge = installFakeBridge();
    const status = vi.fn();
    const changed = vi.fn();
    const un1 = await events.onStatus(status);
    const un2 = await events.onSessionsChanged(changed);
    bridge.emit('tracking-status', { state: 'idle' });
    bridge.emit('sessions-changed', { ignored: true });
    bridge.emit('library-changed');
    expect(status).toHaveBeenCalledWith({ state: 'idle' });
    expect(changed).toHaveBeenCalledTimes(1);
    expect(changed.mock.calls[0]).toHaveLength(0);
    un1();
    un2();
  });

  it('stops delivering after unsubscribe, and a handler may unsubscribe another mid-dispatch', async () => {
    const bridge = installFakeBridge();
    const second = vi.fn();
    let unSecond: () => void = () => {};
    const unFirst = await events.onNavigate(() => unSecond());
    unSecond = await events.onNavigate(second);
    bridge.emit('navigate', 'crosshair');
    expect(second).not.toHaveBeenCalled();
    unFirst();
    expect(listenerCount('navigate')).toBe(0);
    bridge.emit('navigate', 'crosshair');
    expect(second).not.toHaveBeenCalled();
  });

  it('a failing handler does not stop the others', async () => {
    const bridge = installFakeBridge();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const ok = vi.fn();
    const un1 = await events.onClipsError(() => {
      throw new Error('boom');
    });
    const un2 = await events.onClipsError(ok);
    bridge.emit('clips-error', 'Kein Speicherplatz');
    expect(ok).toHaveBeenCalledWith('Kein Speicherplatz');
    un1();
    un2();
  });

  it('subscribing without the program rejects', async () => {
    await expect(listen('startup-progress', () => {})).rejects.toThrow(NO_BRIDGE_MESSAGE);
  });
});

describe('window and file helpers', () => {
  it('sends window actions through __window', async () => {
    const bridge = installFakeBridge();
    bridge.answer('__window', (args: Record<string, unknown>) => (args.action === 'isMaximized' ? true : null));
    const win = getCurrentWindow();
    await win.minimize();
    expect(await win.isMaximized()).toBe(true);
    expect(bridge.calls('__window')).toStrictEqual([{ action: 'minimize' }, { action: 'isMaximized' }]);
  });

  it('a mousedown on a drag region starts dragging, a double click toggles maximise', () => {
    const bridge = installFakeBridge();
    const bar = document.createElement('div');
    bar.setAttribute('data-orrelin-drag-region', '');
    const button = document.createElement('button');
    bar.appendChild(button);
    document.body.appendChild(bar);
    bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1 }));
    bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 2 }));
    bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 2, detail: 1 }));
    button.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1 }));
    expect(bridge.calls('__window')).toStrictEqual([{ action: 'startDragging' }, { action: 'toggleMaximize' }]);
    bar.remove();
  });

  it.each([
    ['/home/a b/clips/x#1.jpg', 'asset://localhost/%2Fhome%2Fa%20b%2Fclips%2Fx%231.jpg'],
  ])('convertFileSrc(%s)', (path, url) => {
    expect(convertFileSrc(path)).toBe(url);
  });

  it.each([
    ['/home/a b/Videos/clip #1.mp4', 'file:///home/a%20b/Videos/clip%20%231.mp4'],
    ['/tmp/ä?.mp4', 'file:///tmp/%C3%A4%3F.mp4'],
  ])('convertVideoSrc(%s)', (path, url) => {
    expect(convertVideoSrc(path)).toBe(url);
  });
});
