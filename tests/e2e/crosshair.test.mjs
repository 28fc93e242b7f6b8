// The crosshair overlay in the real program under a window manager and a compositor: the
// overlay 256×256 in the middle of the chosen one of two monitors, clicks passing through it,
// its pixels (the configured colour in the middle, transparent corners), the popup top right of
// the work area closing on Escape and giving the focus back, the studio page with its live
// preview, and the overlay coming back after a restart. Screenshots in tests/e2e/out/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { root, outDir, sleep, tempEnv, readLog, waitFor, startDriver, cleanups, INVOKE, count } from './harness.mjs';

// The test splits its screen into two monitors, which the window manager keeps in mind after the
// split ends: it runs on a display, window manager and compositor of its own.
const own = { ...process.env };
const run = (cmd, args) => spawnSync(cmd, args, { encoding: 'utf8', env: own });
const visibleWindows = () => run('xdotool', ['search', '--onlyvisible', '--name', '^Quellarc$']).stdout.split('\n').filter(Boolean);
async function ownDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'pipe', 'ignore'] });
  cleanups.push(() => xvfb.kill());
  const number = await new Promise((resolve) => xvfb.stdout.once('data', (d) => resolve(String(d).trim())));
  own.DISPLAY = `:${number}`;
  const wm = spawn('openbox', [], { stdio: 'ignore', env: own });
  cleanups.push(() => wm.kill());
  await sleep(500);
}
const windowByName = (name) => run('xdotool', ['search', '--name', `^${name}$`]).stdout.split('\n').filter(Boolean);
function geometry(id) {
  const out = run('xwininfo', ['-id', id]).stdout;
  const n = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)?.[1]);
  return { x: n('Absolute upper-left X'), y: n('Absolute upper-left Y'), w: n('Width'), h: n('Height'),
           mapped: /Map State: IsViewable/.test(out), overrideRedirect: /Override Redirect State: yes/.test(out) };
}
const activeWindow = () => Number(/window id # (0x[0-9a-f]+)/.exec(run('xprop', ['-root', '_NET_ACTIVE_WINDOW']).stdout)?.[1] ?? 0);
// The colour of one pixel of the screen, as "r,g,b" (0–255).
function pixels(file, points) {
  return points.map(([x, y]) => {
    const out = run('convert', [file, '-format', `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, 'info:']).stdout;
    return out.trim();
  });
}
const screen = (name) => {
  const file = path.join(outDir, name);
  run('import', ['-window', 'root', file]);
  return file;
};

test('crosshair overlay on the chosen monitor, click-through, popup, studio and restore', { timeout: 240000 }, async () => {
  await ownDisplay();
  // A compositor for transparency and a second monitor beside the first.
  const compositor = spawn('xcompmgr', [], { stdio: 'ignore', env: own });
  cleanups.push(() => compositor.kill());
  const split = spawn(path.join(root, 'build', 'split_monitors'), [], { stdio: ['ignore', 'pipe', 'ignore'], env: own });
  cleanups.push(() => split.kill());
  await new Promise((resolve) => split.stdout.once('data', resolve));
  console.log(run('xrandr', ['--listmonitors']).stdout);

  const { env, log } = tempEnv();
  env.DISPLAY = own.DISPLAY;
  const open = async () => {
    const driver = await startDriver(env);
    await driver.get('orrelin://localhost/index.html');
    await waitFor(() => visibleWindows().length === 1, 15000, 'the window');
    await waitFor(() => /Start ✓ .*(Dashboard mit Daten gezeichnet|ohne Rückmeldung)/.test(readLog(log)), 60000, 'the view-ready signal');
    await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 10000, 'the splash to go');
    const call = async (cmd, args = {}) => {
      const r = await driver.executeAsyncScript(INVOKE, cmd, args);
      if ('error' in r) throw new Error(r.error);
      return r.ok;
    };
    return { driver, call };
  };

  let { driver, call } = await open();
  const [main] = visibleWindows();
  const state = await call('get_crosshair_state');
  assert.deepEqual(state.monitors.map((m) => m.id), ['LEFT', 'RIGHT']);
  assert.equal(state.monitors[0].label, 'Bildschirm 1 · 960×1080 (Hauptbildschirm)');
  assert.equal(state.monitors[1].label, 'Bildschirm 2 · 960×1080');

  await call('set_crosshair_config', { config: { shape: 'dot', dotSize: 8, color: '#ff0000', outline: false } });
  await call('set_crosshair_monitor', { monitor: 'RIGHT' });
  // The main window under the middle of the right monitor, where the overlay will stand; its page
  // there, before the overlay exists.
  run('xdotool', ['windowmove', '--sync', main, '600', '100']);
  console.log('main window', geometry(main));
  await sleep(1500);
  const cx = 960 + 480, cy = 540;
  const before = screen('crosshair-before.png');
  const on = await call('set_crosshair_enabled', { enabled: true });
  assert.equal(on.enabled, true);
  await waitFor(() => windowByName('Quellarc Crosshair').length === 1, 10000, 'the overlay window');
  const [overlay] = windowByName('Quellarc Crosshair');
  await waitFor(() => geometry(overlay).mapped, 5000, 'the overlay shown');
  const g = geometry(overlay);
  assert.deepEqual([g.x, g.y, g.w, g.h], [960 + 352, 412, 256, 256]);
  assert.equal(g.overrideRedirect, true);
  console.log('overlay geometry', g, 'xprop:', run('xprop', ['-id', overlay, '_NET_WM_STATE']).stdout.trim());

  // The overlay's page starts a web process of its own (inside the sandbox): wait for its paint.
  await sleep(1500);
  let after;
  await waitFor(() => pixels(after = screen('crosshair-overlay.png'), [[cx, cy]])[0] === '255,0,0', 10000,
    'the crosshair drawn');
  run('convert', [after, '-crop', `256x256+${g.x}+${g.y}`, path.join(outDir, 'crosshair-overlay-crop.png')]);
  const corners = [[g.x + 2, g.y + 2], [g.x + 253, g.y + 2], [g.x + 2, g.y + 253], [g.x + 253, g.y + 253]];
  const [centre] = pixels(after, [[cx, cy]]);
  console.log('centre pixel', centre, 'corners before', pixels(before, corners), 'after', pixels(after, corners));
  assert.equal(centre, '255,0,0');
  assert.deepEqual(pixels(after, corners), pixels(before, corners));

  // A click in the middle of the overlay reaches the page below it.
  await driver.executeScript(`window.__clicks = []; document.addEventListener('mousedown', (e) => window.__clicks.push([e.screenX, e.screenY]), true);`);
  run('xdotool', ['mousemove', String(cx), String(cy), 'click', '1']);
  await waitFor(async () => (await driver.executeScript('return window.__clicks.length')) === 1, 5000, 'the click below the overlay');

  // The popup: top right of the chosen monitor's work area, takes the focus, Escape closes it and
  // the focus goes back to the main window.
  run('xdotool', ['windowactivate', '--sync', main]);
  await waitFor(() => activeWindow() === Number(main), 5000, 'the main window active');
  await call('crosshair_popup', { open: true });
  await waitFor(() => windowByName('Crosshair Control').some((id) => geometry(id).mapped), 10000, 'the popup');
  const popup = windowByName('Crosshair Control').find((id) => geometry(id).mapped);
  const pg = geometry(popup);
  console.log('popup geometry', pg, 'xprop:', run('xprop', ['-id', popup, '_NET_WM_STATE', '_NET_WM_WINDOW_TYPE']).stdout.trim());
  assert.deepEqual([pg.x, pg.y, pg.w, pg.h], [960 + 960 - 344 - 12, 12, 344, 476]);
  assert.match(run('xprop', ['-id', popup, '_NET_WM_STATE']).stdout, /_NET_WM_STATE_ABOVE.*_NET_WM_STATE_SKIP_TASKBAR|_NET_WM_STATE_SKIP_TASKBAR.*_NET_WM_STATE_ABOVE/);
  await waitFor(() => activeWindow() === Number(popup), 5000, 'the popup active');
  await sleep(1200);
  screen('crosshair-popup.png');
  run('xdotool', ['key', 'Escape']);
  await waitFor(() => !geometry(popup).mapped, 5000, 'the popup closed');
  await waitFor(() => activeWindow() === Number(main), 5000, 'the focus back on the main window');
  assert.equal(count(readLog(log), 'Crosshair-Popup geschlossen (Fokus zurück: true)'), 1);
  assert.match(readLog(log), /INFO  Escape \(Popup\) gedrückt\n[\s\S]*Crosshair-Popup geschlossen \(Fokus zurück: true\)/);
  assert.equal((await call('get_crosshair_state')).popupOpen, false);

  // The popup hotkey opens and closes it from wherever the focus is.
  assert.equal(on.hotkeyError, null);
  // On a loaded machine the window manager may hand the focus back before the popup has it, and
  // the popup then closes as it should on a lost focus; a second press must open it.
  let opened = false;
  for (let attempt = 0; attempt < 2 && !opened; attempt++) {
    run('xdotool', ['key', 'F2']);
    opened = await waitFor(() => geometry(popup).mapped && activeWindow() === Number(popup), 5000, 'the popup on F2')
      .then(() => true, () => false);
    if (!opened) {
      console.log(readLog(log).split('\n').slice(-6).join('\n'));
      await waitFor(() => !geometry(popup).mapped, 3000, 'the popup closed after a lost focus').catch(() => {});
    }
  }
  assert.ok(opened, 'the popup did not open and keep the focus on F2');
  await sleep(500);
  run('xdotool', ['key', 'F2']);
  await waitFor(() => !geometry(popup).mapped, 5000, 'the popup closed on F2');
  await waitFor(() => activeWindow() === Number(main), 5000, 'the focus back after F2');

  // A click into another window takes the focus: the popup closes and leaves it there.
  const lostBefore = count(readLog(log), 'Crosshair-Popup geschlossen (Fokus zurück: false)');
  run('xdotool', ['key', 'F2']);
  await waitFor(() => geometry(popup).mapped, 5000, 'the popup on F2 again');
  await sleep(700);
  run('xdotool', ['mousemove', '700', '300', 'click', '1']);
  await waitFor(() => !geometry(popup).mapped, 5000, 'the popup closed by the click elsewhere');
  // (a blur that arrives after a hotkey closed the popup writes this line too, and nothing else)
  assert.ok(count(readLog(log), 'Crosshair-Popup: Fokus verloren') >= 1);
  assert.equal(count(readLog(log), 'Crosshair-Popup geschlossen (Fokus zurück: false)'), lostBefore + 1);

  // The studio page in the window, with its live preview.
  await call('set_crosshair_config', { config: { shape: 'crossDot', color: '#00E5FF', size: 8, thickness: 2, gap: 3 } });
  await call('open_crosshair_studio');
  await waitFor(async () => (await driver.findElements(By.css('[aria-label="Livevorschau"]'))).length === 1, 10000, 'the studio');
  await sleep(1200);
  run('import', ['-window', main, path.join(outDir, 'crosshair-studio.png')]);
  await driver.findElement(By.xpath(`//button[normalize-space()='Maße']`)).click();
  await sleep(800);
  run('import', ['-window', main, path.join(outDir, 'crosshair-studio-sizes.png')]);
  assert.equal(await driver.findElement(By.css('.xh-tag')).getText(), 'Live auf dem Bildschirm');
  await driver.executeScript(`document.querySelector('.xh-compat').scrollIntoView()`);
  await sleep(800);
  run('import', ['-window', main, path.join(outDir, 'crosshair-studio-cards.png')]);

  // After a restart the overlay is back where it was.
  await driver.close();
  await waitFor(() => windowByName('Quellarc Crosshair').length === 0, 15000, 'the program to end');
  ({ driver, call } = await open());
  await waitFor(() => windowByName('Quellarc Crosshair').some((id) => geometry(id).mapped), 15000, 'the restored overlay');
  const [restored] = windowByName('Quellarc Crosshair');
  const rg = geometry(restored);
  assert.deepEqual([rg.x, rg.y, rg.w, rg.h], [960 + 352, 412, 256, 256]);
  assert.equal(count(readLog(log), 'Crosshair wiederhergestellt (sichtbar)'), 1);
  const back = await call('get_crosshair_state');
  assert.equal(back.config.shape, 'crossDot');
  assert.equal(back.monitor, 'RIGHT');
  await call('set_crosshair_enabled', { enabled: false });
  await waitFor(() => windowByName('Quellarc Crosshair').length === 0, 5000, 'the overlay gone');

  // Another program holds F2: the overlay comes on without its hotkey and says why.
  const grabber = spawn(path.join(root, 'build', 'grab_key'), ['F2'], { stdio: ['ignore', 'pipe', 'ignore'], env: own });
  cleanups.push(() => grabber.kill());
  await new Promise((resolve) => grabber.stdout.once('data', resolve));
  const taken = await call('set_crosshair_enabled', { enabled: true });
  assert.equal(taken.hotkeyError, 'F2 ist bereits von einem anderen Programm belegt. Bitte wähle eine andere Kombination.');
  assert.match(readLog(log), /WARN.*Crosshair-Hotkey nicht aktiv: F2 ist bereits von einem anderen Programm belegt\./);
  assert.equal(await call('set_crosshair_hotkey', { mods: 2, vk: 120 }), null);
  assert.equal((await call('get_crosshair_state')).hotkeyError, null);
  grabber.kill();
  await call('set_crosshair_enabled', { enabled: false });
  await driver.close();
  // Nothing of the program stays behind for the next test.
  await waitFor(() => visibleWindows().length === 0, 15000, 'the program to end').catch((e) => {
    console.log(run('ps', ['-eo', 'pid,stat,etime,args']).stdout.split('\n').filter((l) => /orrelin|WebKit/.test(l)).join('\n'));
    throw e;
  });
});
