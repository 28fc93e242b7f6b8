// The pages in the real program: splash to shell, page switch, one place for every page's title,
// window buttons and dragging the title bar under a real window manager.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { animationsEnded, openPage, outDir, sleep, tempEnv, readLog, visibleWindows, waitFor, startDriver } from './harness.mjs';

const xdotool = (...args) => spawnSync('xdotool', args).stdout.toString().trim();

function netWmState(id) {
  return spawnSync('xprop', ['-id', id, '_NET_WM_STATE']).stdout.toString();
}

function geometry(id) {
  const out = xdotool('getwindowgeometry', '--shell', id);
  return Object.fromEntries(out.split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
}

test('splash follows the start-up to the shell; sidebar, window buttons and title bar work', async () => {
  const { env, log } = tempEnv();
  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => visibleWindows().length === 1, 10000, 'the window');
  const [id] = visibleWindows();

  // The splash shows while the program starts; the shell replaces it once start-up is released.
  const splashSeen = await driver.executeScript("return !!document.querySelector('#boot-splash, .splash')");
  assert.ok(splashSeen, 'a splash is shown first');
  await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 20000, 'the release');
  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 5000,
    'the splash to go');
  assert.equal((await driver.findElements(By.css('nav.nav-home'))).length, 1, 'the shell is shown');

  // Sidebar switches pages. Elements are looked up afresh: the shell may redraw between steps.
  // A narrow window collapses the sidebar to icons that carry their label as aria-label.
  const nav = (label) => driver.findElement(
    By.xpath(`//nav//button[normalize-space()='${label}' or @aria-label='${label}']`));
  await waitFor(() => nav('Meine Spiele').then(() => true, () => false), 5000, 'the sidebar entries');
  const current = async (label) => (await nav(label).getAttribute('aria-current')) === 'page';
  // A redraw between lookup and click loses the element now and then on a loaded machine.
  const open = (label) => waitFor(() => nav(label).click().then(() => true, () => false), 5000, `a click on ${label}`);
  await open('Meine Spiele');
  await waitFor(() => current('Meine Spiele').catch(() => false), 3000, 'the page switch');
  assert.equal(await current('Dashboard'), false);
  await open('Dashboard');
  await waitFor(() => current('Dashboard').catch(() => false), 3000, 'back to the dashboard');
  spawnSync('import', ['-window', 'root', path.join(outDir, 'shell-1280x820.png')]);

  // Every page's header starts at the same place, so the title stays put while switching.
  const headers = {};
  for (const label of ['Meine Spiele', 'Clips', 'Crosshair', 'Timeline', 'Apps', 'Einstellungen']) {
    await openPage(driver, label);
    await waitFor(() => driver.executeScript("return !!document.querySelector('.page-area .page-header')"), 5000, `the header of ${label}`);
    await animationsEnded(driver);
    headers[label] = await driver.executeScript(`const r = document.querySelector('.page-area .page-header').getBoundingClientRect();
      return [Math.round(r.left), Math.round(r.top)].join(',');`);
  }
  const first = headers['Meine Spiele'];
  assert.deepEqual(headers, Object.fromEntries(Object.keys(headers).map((label) => [label, first])));

  // Title bar drag moves the window (a real press, move and release through the X server).
  const before = geometry(id);
  const bar = await driver.findElement(By.css('header.titlebar'));
  const rect = await bar.getRect();
  xdotool('mousemove', String(before.X + rect.x + 200), String(before.Y + rect.y + rect.height / 2));
  xdotool('mousedown', '1');
  await sleep(200);
  for (let i = 1; i <= 10; i++) {
    xdotool('mousemove_relative', '--', '12', '8');
    await sleep(30);
  }
  xdotool('mouseup', '1');
  await waitFor(() => { const g = geometry(id); return g.X !== before.X || g.Y !== before.Y; }, 3000,
    'the window to move');

  // Maximise, restore and minimise through the page's window buttons.
  await driver.findElement(By.css('button[aria-label="Maximieren"]')).click();
  await waitFor(() => /MAXIMIZED_VERT/.test(netWmState(id)), 3000, 'maximised');
  // The page relabels the button once it has asked the window after the resize.
  await waitFor(() => driver.findElements(By.css('button[aria-label="Wiederherstellen"]')).then((b) => b.length === 1),
    3000, 'the restore button');
  // A click swallowed while the window manager is still maximising is retried, as below.
  await waitFor(async () => {
    if (!/MAXIMIZED_VERT/.test(netWmState(id))) return true;
    await driver.findElement(By.css('button[aria-label="Wiederherstellen"]')).click().catch(() => {});
    await sleep(1000);
    return !/MAXIMIZED_VERT/.test(netWmState(id));
  }, 8000, 'restored');
  // Iconifying twice is harmless; a click swallowed while the window manager restores is retried.
  await waitFor(async () => {
    if (/HIDDEN/.test(netWmState(id))) return true;
    await driver.findElement(By.css('button[aria-label="Minimieren"]')).click().catch(() => {});
    await sleep(1000);
    return /HIDDEN/.test(netWmState(id));
  }, 8000, 'minimised');

  await driver.close();
});
