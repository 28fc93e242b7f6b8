// The setup program's plain page (ui/setup), run in jsdom against a fake command channel.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const folder = resolve(__dirname, '../../setup') + '/';
const html = readFileSync(folder + 'index.html', 'utf8');
const script = readFileSync(folder + 'setup.js', 'utf8');

type Handler = (args: Record<string, unknown>) => unknown;
interface Call { cmd: string; args: Record<string, unknown> }

const INFO = { version: '0.1.0', dir: '/home/u/.local/share/Quellarc', installedVersion: null, appRunning: false,
  installedBytes: 19218432, freeBytes: 64 * 1024 ** 3 };

// What an earlier load added to the document goes before the next load.
let added: [string, EventListenerOrEventListenerObject][] = [];

function load(handlers: Record<string, Handler>) {
  for (const [type, listener] of added) document.removeEventListener(type, listener);
  added = [];
  const calls: Call[] = [];
  document.documentElement.innerHTML = html.replace(/^[\s\S]*?<html[^>]*>/, '').replace(/<\/html>\s*$/, '');
  const postMessage = (message: { cmd: string; args: Record<string, unknown> }) => {
    calls.push({ cmd: message.cmd, args: message.args });
    const handler = handlers[message.cmd] ?? (() => null);
    return Promise.resolve().then(() => handler(message.args)).then((answer) => JSON.stringify(answer ?? null));
  };
  (window as unknown as { webkit: unknown }).webkit = { messageHandlers: { ipc: { postMessage } } };
  const add = document.addEventListener.bind(document);
  document.addEventListener = (type: string, listener: EventListenerOrEventListenerObject) => {
    added.push([type, listener]);
    add(type, listener);
  };
  try {
    new Function(script)();
  } finally {
    document.addEventListener = add;
  }
  return calls;
}

const $ = (id: string) => document.getElementById(id) as HTMLElement;
const visibleStep = () => ['welcome', 'progress', 'done', 'error'].find((s) => !$('step-' + s).hidden);

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => setTimeout(() => f(performance.now()), 16));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => clearTimeout(id));
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('setup page', () => {
  it('draws the space line from the needed and free bytes and blocks an install without room', async () => {
    const cases: [number | null, string, boolean][] = [
      [64 * 1024 ** 3, 'Benötigt ca. 18 MB · frei auf dem Laufwerk 64 GB', false],
      [1.5 * 1024 ** 3, 'Benötigt ca. 18 MB · frei auf dem Laufwerk 1,5 GB', false],
      [1536 * 1024 ** 3, 'Benötigt ca. 18 MB · frei auf dem Laufwerk 1.536 GB', false],
      [100, 'Benötigt ca. 18 MB · frei auf dem Laufwerk 1 MB · zu wenig Speicher', true],
      [null, 'Benötigt ca. 18 MB', false],
    ];
    for (const [free, text, low] of cases) {
      load({ setup_info: () => ({ ...INFO, freeBytes: free }) });
      await vi.runAllTimersAsync();
      expect($('space').textContent).toBe(text);
      expect($('space').classList.contains('low')).toBe(low);
      expect(($('install') as HTMLButtonElement).disabled).toBe(low);
    }
  });

  it('shows the window once after the first answer, also when setup_info fails', async () => {
    let calls = load({ setup_info: () => INFO });
    await vi.runAllTimersAsync();
    expect(calls.filter((c) => c.cmd === '__window')).toEqual([{ cmd: '__window', args: { action: 'show' } }]);
    expect(visibleStep()).toBe('welcome');

    calls = load({ setup_info: () => { throw new Error('kaputt'); } });
    await vi.runAllTimersAsync();
    expect(visibleStep()).toBe('error');
    expect($('errorText').textContent).toBe('kaputt');
    expect(calls.filter((c) => c.cmd === '__window')).toHaveLength(1);
  });

  it('installs once however often it is clicked, and shows the progress screen for at least 1.4 s', async () => {
    const calls = load({ setup_info: () => INFO, install: () => null });
    await vi.runAllTimersAsync();
    ($('desktop') as HTMLInputElement).checked = false;
    $('install').click();
    $('install').click();
    expect(visibleStep()).toBe('progress');
    expect(($('close') as HTMLButtonElement).disabled).toBe(true);
    await vi.advanceTimersByTimeAsync(1300);
    expect(visibleStep()).toBe('progress');
    await vi.advanceTimersByTimeAsync(1000);
    expect(visibleStep()).toBe('done');
    expect($('percent').textContent).toBe('100 %');
    // The installer writes a menu entry of the desktop's application menu.
    expect($('doneLead').textContent).toBe(
      'Ab jetzt wird deine Spielzeit automatisch erfasst. Du findest Quellarc im Anwendungsmenü.');
    expect(calls.filter((c) => c.cmd === 'install')).toEqual([
      { cmd: 'install', args: { dir: INFO.dir, desktopShortcut: false } }]);
    expect(($('close') as HTMLButtonElement).disabled).toBe(false);
  });

  it('sends folder messages back to the first screen and others to the error screen', async () => {
    let answer = 'In diesen Ordner darf das Setup nicht schreiben.';
    load({ setup_info: () => INFO, install: () => { throw new Error(answer); } });
    await vi.runAllTimersAsync();
    $('install').click();
    await vi.runAllTimersAsync();
    expect(visibleStep()).toBe('welcome');
    expect($('welcomeError').hidden).toBe(false);
    expect($('welcomeError').textContent).toBe(answer);

    answer = 'Die Installation ist fehlgeschlagen (Code 3).';
    $('install').click();
    expect($('welcomeError').hidden).toBe(true);
    await vi.runAllTimersAsync();
    expect(visibleStep()).toBe('error');
    expect($('errorText').textContent).toBe(answer);
  });

  it('switches to the repair or update texts and keeps the installed folder', async () => {
    load({ setup_info: () => ({ ...INFO, installedVersion: '0.1.0', appRunning: true }) });
    await vi.runAllTimersAsync();
    expect($('welcomeTitle').textContent).toBe('Quellarc reparieren');
    expect($('install').textContent).toBe('Neu installieren');
    expect($('change').hidden).toBe(true);
    expect($('runningNote').hidden).toBe(false);

    load({ setup_info: () => ({ ...INFO, installedVersion: '0.0.9' }) });
    await vi.runAllTimersAsync();
    expect($('welcomeTitle').textContent).toBe('Quellarc aktualisieren');
    expect($('welcomeLead').textContent).toBe('Version 0.0.9 wird auf 0.1.0 aktualisiert. Deine Spielzeiten und Einstellungen bleiben erhalten.');
    expect($('progressTitle').textContent).toBe('Wird aktualisiert \u2026');
  });

  it('takes a picked folder and measures it; a failed launch stays on the done screen', async () => {
    const calls = load({ setup_info: () => INFO, pick_folder: () => '/data/Spiele/Quellarc', disk_space: () => 100,
      install: () => null, launch: () => { throw new Error('Quellarc konnte nicht gestartet werden: x'); } });
    await vi.runAllTimersAsync();
    $('change').click();
    await vi.runAllTimersAsync();
    expect($('dir').title).toBe('/data/Spiele/Quellarc');
    expect(calls.find((c) => c.cmd === 'pick_folder')?.args).toEqual({ current: INFO.dir });
    expect(calls.find((c) => c.cmd === 'disk_space')?.args).toEqual({ dir: '/data/Spiele/Quellarc' });
    expect($('space').textContent).toContain('zu wenig Speicher');
    ($('install') as HTMLButtonElement).disabled = false;
    $('install').click();
    await vi.runAllTimersAsync();
    $('finish').click();
    await vi.runAllTimersAsync();
    expect(visibleStep()).toBe('done');
    expect($('doneLead').textContent).toBe('Quellarc konnte nicht gestartet werden: x');
    expect(calls.filter((c) => c.cmd === '__window' && c.args.action === 'close')).toHaveLength(0);
  });

  it('draws the space of the folder shown, not a late answer for a folder picked before', async () => {
    const picks = ['/data/Alt/Quellarc', '/home/u/Neu/Quellarc'];
    const late = (value: unknown) => new Promise((resolve) => setTimeout(() => resolve(value), 1000));
    load({ setup_info: () => INFO, pick_folder: () => picks.shift(),
      disk_space: (args) => (args.dir === '/data/Alt/Quellarc' ? late(100) : 32 * 1024 ** 3) });
    await vi.runAllTimersAsync();
    $('change').click();
    await vi.advanceTimersByTimeAsync(10);
    $('change').click();
    await vi.runAllTimersAsync();
    expect($('dir').title).toBe('/home/u/Neu/Quellarc');
    expect($('space').textContent).toBe('Benötigt ca. 18 MB · frei auf dem Laufwerk 32 GB');
    expect(($('install') as HTMLButtonElement).disabled).toBe(false);
  });

  it('closes with Escape only on the welcome screen', async () => {
    const calls = load({ setup_info: () => INFO, install: () => null });
    await vi.runAllTimersAsync();
    const closes = () => calls.filter((c) => c.cmd === '__window' && c.args.action === 'close').length;
    $('install').click();  // the progress screen lasts at least 1.4 s
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await vi.advanceTimersByTimeAsync(100);
    expect(closes()).toBe(0);
    const again = load({ setup_info: () => INFO });
    await vi.runAllTimersAsync();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await vi.runAllTimersAsync();
    expect(again.filter((c) => c.cmd === '__window' && c.args.action === 'close')).toHaveLength(1);
  });
});
