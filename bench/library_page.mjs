// Measures the library page of one orrelin binary in the real window (see bench/library_page):
// for opening "Meine Spiele", typing a search and clearing it, the time from the action to the
// first frame drawn with its result, and the longest frame in the 4 s after the action (or until
// drawn, if later; requestAnimationFrame deltas in the page: a frame the page blocks is that long). Prints one
// JSON line. Usage: node bench/library_page.mjs BINARY DATABASE [ROUNDS] [SHOTS_DIR]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
process.env.ORRELIN_ROOT ??= root;
const require = createRequire(path.join(root, 'tests/e2e/package.json'));
const { By } = require('selenium-webdriver');
const { cleanups, sleep, startDriver, waitFor } = await import(path.join(root, 'tests/e2e/driver.mjs'));

const [binary, database, roundsArg, shots] = process.argv.slice(2);
const rounds = Number(roundsArg || 3);

const base = fs.mkdtempSync(path.join(os.tmpdir(), 'orrelin-libbench-'));
const data = path.join(base, 'home/.local/share/app.orrelin.tracker');
fs.mkdirSync(data, { recursive: true });
fs.mkdirSync(path.join(base, 'run'), { mode: 0o700 });
fs.copyFileSync(database, path.join(data, 'orrelin.db'));
const env = { ...process.env, HOME: path.join(base, 'home'), XDG_RUNTIME_DIR: path.join(base, 'run'),
              XDG_CONFIG_HOME: path.join(base, 'config'), XDG_CACHE_HOME: path.join(base, 'cache'),
              TMPDIR: base, NO_AT_BRIDGE: '1' };
delete env.XDG_DATA_HOME;
cleanups.push(() => fs.rmSync(base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }));
const log = path.join(data, 'logs/orrelin.log');
const readLog = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');

// Runs `action` (a function body: the page-side action) with a frame recorder around it; `drawn`
// is a predicate body evaluated at every frame. Resolves with the time from the action (or from
// the moment it resolves with, for an action of several steps) to the frame after the predicate
// first held (that frame has been drawn), and the longest gap between frames in the 4 s after the
// action began.
// The bodies are put into the script's text: the page's policy allows no eval.
const MEASURE = (actionBody, drawnBody) => `
  const done = arguments[0];
  const action = () => { ${actionBody} }, drawn = () => { ${drawnBody} };
  const frames = [];
  let start = 0, ref = null, seenAt = null, drawnAt = null;
  const tick = (t) => {
    const now = performance.now();
    frames.push(now);
    if (seenAt === null && drawn()) seenAt = now;
    else if (seenAt !== null && drawnAt === null) drawnAt = now;
    if (now - start < 4000 || drawnAt === null && now - start < 20000) requestAnimationFrame(tick);
    else {
      // Over the 4 s, or until drawn when that takes longer.
      const until = Math.max(4000, drawnAt === null ? 0 : drawnAt - start);
      let longest = frames[0] - start;
      for (let i = 1; i < frames.length; i++) if (frames[i] - start <= until) longest = Math.max(longest, frames[i] - frames[i - 1]);
      done({ drawnMs: drawnAt === null ? null : Math.round(drawnAt - (ref ?? start)), longestFrameMs: Math.round(longest) });
    }
  };
  requestAnimationFrame(() => {
    start = performance.now();
    requestAnimationFrame(tick);
    Promise.resolve(action()).then((t) => { if (typeof t === 'number') ref = t; }, (e) => done({ error: String(e) }));
  });`;

// React reads an input's value through its own setter; set it as typing does.
const TYPE = (value) => `
  const el = document.querySelector('header.titlebar input');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, ${JSON.stringify(value)});
  el.dispatchEvent(new Event('input', { bubbles: true }));`;
const CLICK_NAV = (label) => `
  [...document.querySelectorAll('nav button, aside button')].find((b) => b.getAttribute('aria-label') === '${label}' || b.textContent.trim() === '${label}').click();`;
const SUBTITLE = `(document.querySelector('.lib .page-subtitle')?.textContent ?? '')`;
const HAS_ITEMS = `return document.querySelectorAll('.gcard, .grow').length > 0;`;

const measure = async (driver, action, drawn) => {
  await driver.manage().setTimeouts({ script: 30000 });
  return driver.executeAsyncScript(MEASURE(action, drawn));
};

const results = { open: [], type: [], clear: [], openList: [] };
try {
  const driver = await startDriver(env, [], binary);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => /Dashboard mit Daten gezeichnet|Dashboard ohne Rückmeldung/.test(readLog()), 120000, 'the dashboard');
  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 20000, 'the splash to go');
  await sleep(2000);

  const round = async (key) => {
    results[key].push(await measure(driver, CLICK_NAV('Meine Spiele'), HAS_ITEMS));
    await sleep(1000);
  };
  for (let r = 0; r < rounds; r++) {
    await driver.executeScript(`localStorage.setItem('orrelin.library.view', 'grid')`);
    await round('open');
    // Typing "12" key by key; the list is drawn when the subtitle counts the hits of "12".
    results.type.push(await measure(driver,
      `${TYPE('1')}; return new Promise((r) => setTimeout(() => { const t = performance.now(); ${TYPE('12')}; r(t); }, 150));`,
      `const s = ${SUBTITLE}; return document.querySelector('header.titlebar input').value === '12' && / von /.test(s);`));
    await sleep(1000);
    results.clear.push(await measure(driver, TYPE(''), `return / Spiele aus /.test(${SUBTITLE});`));
    await sleep(1000);
    await driver.executeScript(CLICK_NAV('Dashboard'));
    await sleep(2000);
    await driver.executeScript(`localStorage.setItem('orrelin.library.view', 'list')`);
    await round('openList');
    await driver.executeScript(CLICK_NAV('Dashboard'));
    await sleep(2000);
  }

  if (shots) {
    fs.mkdirSync(shots, { recursive: true });
    const win = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Quellarc$']).stdout.toString().split('\n').filter(Boolean)[0];
    for (const [w, h] of [[1280, 800], [1024, 700]]) {
      spawnSync('xdotool', ['windowsize', '--sync', win, String(w), String(h)]);
      for (const view of ['grid', 'list']) {
        await driver.executeScript(`localStorage.setItem('orrelin.library.view', '${view}')`);
        await driver.executeScript(CLICK_NAV('Dashboard'));
        await sleep(500);
        await driver.executeScript(CLICK_NAV('Meine Spiele'));
        await waitFor(async () => driver.executeScript(HAS_ITEMS), 10000, 'the library');
        for (const [name, top] of [['top', 0], ['scrolled', 5000]]) {
          await driver.executeScript(`document.querySelector('.page-area').scrollTop = ${top}`);
          await sleep(1200);
          spawnSync('import', ['-window', win, path.join(shots, `library-${view}-${w}x${h}-${name}.png`)]);
        }
      }
    }
  }
} finally {
  for (const c of cleanups.reverse()) await c();
}
console.log(JSON.stringify(results));
