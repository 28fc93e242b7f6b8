import { describe, expect, it, vi } from 'vitest';
import { api, errorText, events } from './api';
import {
  BAD_ARGS_PREFIX,
  BAD_REPLY_MESSAGE,
  convertFileSrc,
  convertVideoSrc,
  getCurrentWindow,
  invoke,
  listen,
  listenerCount,
  NO_BRIDGE_MESSAGE,
  wireMessage,
} from './core';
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

  it('has 77 methods, each naming its own snake_case command', async () => {
    const bridge = installFakeBridge();
    const names = Object.keys(api) as (keyof typeof api)[];
    expect(names).toHaveLength(77);
    for (const name of names) await (api[name] as (...a: unknown[]) => Promise<unknown>)(1, true, 1);
    const cmds = bridge.sent.map((s) => s.cmd);
    expect(new Set(cmds).size).toBe(77);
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

describe('the channel to the program', () => {
  const cyclic: Record<string, unknown> = { a: 1 };
  cyclic.self = cyclic;
  const shared = { x: 1 };

  it.each([
    ['lone surrogates become U+FFFD, pairs stay', 'x', { a: 'a\ud800b', '\udc00': '\ud83d\ude00', c: ['\ude00\ud83d'] },
      { cmd: 'x', args: { a: 'a\ufffdb', '\ufffd': '\ud83d\ude00', c: ['\ufffd\ufffd'] } }],
    ['a lone surrogate in the name', 'get_games\ud800', {}, { cmd: 'get_games\ufffd', args: {} }],
    ['NUL stays in the name', 'get_games\u0000', undefined, { cmd: 'get_games\u0000', args: {} }],
    ['undefined members vanish, in arrays they are null', 'x', { a: undefined, b: [undefined, 1] },
      { cmd: 'x', args: { b: [null, 1] } }],
    ['non-finite numbers are null', 'x', { n: NaN, i: -Infinity, z: 0 }, { cmd: 'x', args: { n: null, i: null, z: 0 } }],
    ['dates as their JSON', 'x', { d: new Date(0) }, { cmd: 'x', args: { d: '1970-01-01T00:00:00.000Z' } }],
    ['the same object twice is no cycle', 'x', { a: shared, b: shared }, { cmd: 'x', args: { a: { x: 1 }, b: { x: 1 } } }],
    ['an ArrayBuffer is the byte payload', 'x', new Uint8Array([0, 1, 255]).buffer, { cmd: 'x', bytes: 'AAH/' }],
    ['a typed array sends only its own bytes', 'x', new Uint8Array([9, 9, 1, 2, 3]).subarray(2), { cmd: 'x', bytes: 'AQID' }],
    ['other views too', 'x', new DataView(new Uint8Array([7, 8, 9]).buffer, 1, 1), { cmd: 'x', bytes: 'CA==' }],
    ['an empty buffer', 'x', new ArrayBuffer(0), { cmd: 'x', bytes: '' }],
  ])('%s', (_name, cmd, args, message) => {
    expect(wireMessage(cmd, args)).toStrictEqual(message);
  });

  it('sends a large binary payload whole', () => {
    const data = new Uint8Array(300_000).map((_, i) => i % 251);
    const sent = wireMessage('x', data);
    const back = Uint8Array.from(atob(sent.bytes ?? ''), (c) => c.charCodeAt(0));
    expect(back).toStrictEqual(data);
  });

  it.each([
    ['BigInt', { enabled: true, n: 10n }, 'BigInt-Wert bei `n`'],
    ['a function', { enabled: true, f() {} }, 'Funktion bei `f`'],
    ['a symbol', { s: Symbol('x') }, 'Symbol bei `s`'],
    ['a nested BigInt', { a: [{ b: 1n }] }, 'BigInt-Wert bei `a[0].b`'],
    ['a cycle', cyclic, 'zyklische Struktur bei `self`'],
    ['nested binary data', { data: new Uint8Array([1]) }, 'Binärdaten bei `data` (nur als ganze Argumente)'],
  ])('refuses %s and sends nothing', async (_name, args, why) => {
    const bridge = installFakeBridge();
    await expect(invoke('set_autostart', args)).rejects.toBe(BAD_ARGS_PREFIX + why);
    expect(bridge.sent).toHaveLength(0);
  });

  it('rejects instead of hanging when the view cannot post the message', async () => {
    const bridge = installFakeBridge();
    window.webkit!.messageHandlers!.ipc!.postMessage = () => {
      throw new DOMException('The object can not be cloned.', 'DataCloneError');
    };
    await expect(invoke('get_games')).rejects.toBe(BAD_ARGS_PREFIX + 'The object can not be cloned.');
    bridge.uninstall();
  });

  it('reads the reply from its JSON text, keeping the program key order', async () => {
    installFakeBridge();
    window.webkit!.messageHandlers!.ipc!.postMessage = () =>
      Promise.resolve('{"titleId":4,"appId":10,"durationSeconds":60,"art":null}');
    const record = await invoke<Record<string, unknown>>('get_title_detail', { titleId: 4 });
    expect(Object.keys(record)).toStrictEqual(['titleId', 'appId', 'durationSeconds', 'art']);
  });

  it.each([[undefined], [{ a: 1 }], ['{kaputt']])('rejects a reply that is not JSON text: %j', async (reply) => {
    installFakeBridge();
    window.webkit!.messageHandlers!.ipc!.postMessage = () => Promise.resolve(reply);
    await expect(invoke('get_games')).rejects.toBe(BAD_REPLY_MESSAGE);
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
