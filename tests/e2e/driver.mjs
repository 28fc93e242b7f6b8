// Starting the real orrelin under WebKitWebDriver, without the test runner: the end-to-end tests
// (through harness.mjs, which ends what was started after each file) and the page benchmarks in
// bench/ share it. Whoever imports this runs `cleanups` when done.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { Builder, By, Capabilities } from 'selenium-webdriver';

export const root = process.env.ORRELIN_ROOT;
export const binary = path.join(root, 'build', 'orrelin');
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const cleanups = [];

export async function waitFor(check, ms, what) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try {
      if (await check()) return;
    } catch (e) {
      // The page re-renders under WebDriver: an element found a moment ago may be gone, or for a
      // moment not there again.
      if (e?.name !== 'StaleElementReferenceError' && e?.name !== 'NoSuchElementError') throw e;
    }
    await sleep(100);
  }
  assert.fail(`timed out waiting for ${what}`);
}

// Until every entrance and transition has ended (pulses and spinners run for ever), so boxes
// measured afterwards are at rest.
export async function animationsEnded(driver, ms = 5000) {
  await waitFor(() => driver.executeScript(`return document.getAnimations().every((a) =>
    a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity)`), ms, 'the animations to end');
}

// Chooses a page in the sidebar and waits until it is shown: the next page is rendered in the
// background, so until then the old one answers lookups and clicks.
export async function openPage(driver, label) {
  const entry = By.xpath(`//aside//button[normalize-space()='${label}' or @aria-label='${label}']`);
  // A redraw between lookup and click loses the element now and then on a loaded machine.
  await waitFor(() => driver.findElement(entry).click().then(() => true, () => false), 10000, `a click on ${label}`);
  await waitFor(() => driver.executeScript(`
    const area = document.querySelector('.page-area'), page = area?.querySelector('.page');
    return arguments[0].getAttribute('aria-current') === 'page' && area.dataset.page !== 'game' && page.childElementCount > 0;`,
  driver.findElement(entry)), 10000, `the page ${label}`);
}

export function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

// Ends a process started in a group of its own and everything it started (web processes, a
// program launched by WebKitWebDriver): one that hangs must not outlive its test, holding windows
// and key grabs on the shared display for every test after it.
export function killGroup(child) {
  try { process.kill(-child.pid, 'SIGKILL'); } catch {}
}

// The command channel as the pages' bridge uses it, run inside the page by WebDriver: replies
// come as JSON text.
export const INVOKE = `
  const [cmd, args, done] = arguments;
  window.webkit.messageHandlers.ipc.postMessage({cmd, args})
    .then((value) => done({ok: JSON.parse(value)}), (e) => done({error: e.message}));`;

// A WebDriver session on the real program started with --automation (or on `program`, a wrapper
// that starts it).
export async function startDriver(env, args = [], program = binary) {
  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore', detached: true });
  cleanups.push(() => killGroup(driverProcess));
  await waitFor(() => new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1', () => { s.end(); resolve(true); });
    s.on('error', () => resolve(false));
  }), 10000, 'WebKitWebDriver');
  const caps = new Capabilities({ browserName: 'orrelin',
    'webkitgtk:browserOptions': { binary: program, args: ['--automation', ...args] } });
  const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities(caps).build();
  let quit = false;
  cleanups.push(async () => { if (!quit) await driver.quit().catch(() => {}); });
  driver.close = async () => { quit = true; await driver.quit(); };
  return driver;
}

const portOpen = (port) => new Promise((resolve) => {
  const s = net.connect(port, '127.0.0.1', () => { s.end(); resolve(true); });
  s.on('error', () => resolve(false));
});

// The real program started here with --automation and its inspector server open, and
// WebKitWebDriver attached to it (--target): ending a session leaves the program running, and a
// session begun after its pages moved into a new web context reaches them there.
export async function startAttached(env, args = []) {
  const inspector = await freePort();
  const program = spawn(binary, ['--automation', ...args],
    { env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` }, stdio: 'ignore', detached: true });
  cleanups.push(() => killGroup(program));
  await waitFor(() => portOpen(inspector), 20000, 'the inspector server');
  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, `--target=127.0.0.1:${inspector}`],
    { env, stdio: 'ignore', detached: true });
  cleanups.push(() => killGroup(driverProcess));
  await waitFor(() => portOpen(port), 10000, 'WebKitWebDriver');
  const session = async () => {
    const caps = new Capabilities({ browserName: 'orrelin', 'webkitgtk:browserOptions': {} });
    const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build();
    cleanups.push(() => driver.quit().catch(() => {}));
    return driver;
  };
  return { program, session };
}

// Whether the library lists `count` titles. Only the rows in view are drawn, so this scrolls the
// page to its end, looks for the last title and scrolls back to the top.
export async function libraryHolds(driver, count) {
  return driver.executeScript(`
    const first = document.querySelector('.gcard[data-index], .grow[data-index]');
    if (!first) return false;
    let el = first.parentElement;
    while (el && !(el.scrollHeight > el.clientHeight && /(auto|scroll)/.test(getComputedStyle(el).overflowY))) el = el.parentElement;
    const scroller = el || document.scrollingElement;
    scroller.scrollTop = scroller.scrollHeight;
    const last = document.querySelector('[data-index="' + (arguments[0] - 1) + '"]');
    const beyond = document.querySelector('[data-index="' + arguments[0] + '"]');
    if (last && !beyond) scroller.scrollTop = 0;
    return !!last && !beyond;`, count);
}

// The GTK dialog of that title: its X window once it shows.
async function dialogWindow(title) {
  let id = null;
  await waitFor(() => {
    const r = spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]);
    id = r.stdout.toString().trim().split('\n').filter(Boolean)[0] ?? null;
    return id !== null;
  }, 15000, `the dialog "${title}"`);
  await sleep(700);
  return id;
}

// Types a location into the dialog's location entry and accepts it.
export async function answerDialog(title, location, { folder = false } = {}) {
  const id = await dialogWindow(title);
  spawnSync('xdotool', ['windowactivate', '--sync', id]);
  // Keys go to the focused dialog: GTK ignores keys sent to a window directly.
  spawnSync('xdotool', ['key', folder ? 'ctrl+l' : 'ctrl+a']);
  await sleep(300);
  spawnSync('xdotool', ['type', '--delay', '20', location]);
  await sleep(400);
  spawnSync('xdotool', ['key', 'Return']);
  // A folder typed into the location entry may be opened first; a second Return then chooses it.
  // Only while the dialog is still there: else the key would reach the window behind it.
  if (folder) {
    await sleep(800);
    const open = spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).stdout.toString().trim();
    if (open) {
      spawnSync('xdotool', ['windowactivate', '--sync', id]);
      spawnSync('xdotool', ['key', 'Return']);
    }
  }
  return id;
}
