// The pages as a new user meets them, in the real program under the C locale: a two-year history
// of 2,680 sessions over 40 games and a game running. Themed selects and tooltips, dialogs that
// keep the focus, the title page's paged history, the collapsed sidebar in the smallest window,
// a page area that does not shift, and placeholders for pages not built yet. Screenshots of the
// window at 1280×820 and 1024×660 land in tests/e2e/out/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { outDir, sleep, tempEnv, readLog, visibleWindows, waitFor, startDriver, makeSteamLibrary, cleanups, INVOKE, libraryHolds, openPage }
  from './harness.mjs';

const GAMES = Array.from({ length: 40 }, (_, i) => ({ appId: 7000 + i, name: `${['Ashen', 'Velvet', 'Hollow', 'Copper', 'Northwind'][i % 5]} ${['Meridian', 'Circuit', 'Tide', 'Lanterns', 'Saga', 'Harbor', 'Signal', 'Ember'][i % 8]} ${i + 1}` }));
const RUNNING = GAMES[0];
const SESSIONS = 2680;

// Every fourth session belongs to the running title (670 of them), the rest go round the others;
// one every 6.5 hours back from yesterday, so the history spans about two years.
function writeHistory(db) {
  const script = `
import sqlite3, sys, time, json
db = sqlite3.connect(sys.argv[1]); games = json.loads(sys.argv[2]); n = int(sys.argv[3])
end = int(time.time()) - 86400
rows = []
for i in range(n):
    g = games[0] if i % 4 == 0 else games[1 + i % (len(games) - 1)]
    start = end - (i + 1) * 23400
    rows.append(('steam', g['appId'], g['name'], start, start + 3000, start + 3000, 3000, 'completed', 'live'))
db.executemany('INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, status, source) VALUES (?,?,?,?,?,?,?,?,?)', rows)
db.commit()`;
  const r = spawnSync('python3', ['-c', script, db, JSON.stringify(GAMES), String(SESSIONS)]);
  assert.equal(r.status, 0, r.stderr.toString());
}

// Element lookups can race a redraw; a failed look counts as "not yet".
const quiet = (fn) => () => fn().catch(() => false);

async function openProgram(env, log) {
  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => visibleWindows().length === 1, 15000, 'the window');
  await waitFor(() => /Start ✓ .*(Dashboard mit Daten gezeichnet|ohne Rückmeldung)/.test(readLog(log)), 60000, 'the view-ready signal');
  await waitFor(quiet(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0), 10000, 'the splash to go');
  return driver;
}

test('a new user at 1280×820 and 1024×660, with a game running, under LANG=C', async () => {
  const { env, log } = tempEnv();
  Object.assign(env, { LANG: 'C', LC_ALL: 'C', LANGUAGE: '' });
  makeSteamLibrary(env.HOME, GAMES);
  let driver = await openProgram(env, log);
  // Made at start even with clips off: a first clip of this run must be playable in it.
  assert.ok(fs.statSync(path.join(env.HOME, 'Videos', 'Quellarc Clips')).isDirectory(), 'the default clips folder');
  await driver.close();
  await sleep(1500);
  writeHistory(path.join(env.HOME, '.local/share/app.orrelin.tracker/orrelin.db'));

  // The running game: a program inside its install folder.
  const gameDir = path.join(env.HOME, '.steam/root/steamapps/common', RUNNING.name.replace(/[^A-Za-z0-9]/g, ''));
  const exe = path.join(gameDir, 'meridian');
  fs.copyFileSync('/bin/sleep', exe);
  fs.chmodSync(exe, 0o755);

  driver = await openProgram(env, log);
  const [win] = visibleWindows();
  const js = (script, ...args) => driver.executeScript(script, ...args);
  const call = async (cmd, args = {}) => (await driver.executeAsyncScript(INVOKE, cmd, args)).ok;
  const shot = async (name) => {
    await sleep(1200); // WebKit paints a moment after the DOM settles, dialogs after their entry
    spawnSync('import', ['-window', win, path.join(outDir, name)]);
  };
  const resize = async (w, h) => {
    spawnSync('xdotool', ['windowsize', '--sync', win, String(w), String(h)]);
    await waitFor(async () => (await js('return [innerWidth, innerHeight]')).join('x') === `${w}x${h}`, 5000, `${w}×${h}`);
    await sleep(300);
  };
  const focusInDialog = () => js("return !!document.activeElement && !!document.activeElement.closest('[role=dialog]')");

  const game = spawn(exe, ['900'], { stdio: 'ignore' });
  cleanups.push(() => game.kill());
  await waitFor(quiet(async () => (await driver.findElements(By.css('.now-playing'))).length === 1), 15000, 'the game in the sidebar');

  // ---- 1280×820 ----------------------------------------------------------------------------
  await resize(1280, 820);

  // While the game runs the dashboard's session count is the program's (the program counts the
  // running session from the second after its start).
  await sleep(1500);
  const program = await call('get_dashboard');
  assert.equal(program.sessionCount, SESSIONS + 1, 'the running session counts');
  const expected = new Intl.NumberFormat('de-DE').format(program.sessionCount);
  const sessionsCell = () => js(`
    const cell = [...document.querySelectorAll('.ledger > *')].find((c) => c.textContent.startsWith('Sessions'));
    return cell ? cell.textContent : '';`);
  await waitFor(async () => (await sessionsCell()).includes(expected), 2500,
    `the dashboard to show ${expected} sessions like get_dashboard, before the next poll`);

  // No system tooltips anywhere: the design's own label shows on hover.
  assert.equal(await js('return document.querySelectorAll("[title]").length'), 0, 'no title attributes');
  const tile = await driver.findElement(By.css('.shelf-tile'));
  await js("arguments[0].scrollIntoView({ block: 'center' })", tile);
  await sleep(300);
  await driver.actions().move({ origin: tile }).perform();
  await waitFor(quiet(async () => (await driver.findElements(By.css('.tip'))).length === 1), 3000, 'the tooltip');
  assert.equal(await driver.findElement(By.css('.tip')).getText(), await tile.findElement(By.css('.shelf-name')).getText());
  await shot('firstuse-tooltip-1280x820.png');
  await driver.actions().move({ x: 5, y: 300 }).perform();

  // Library: the selects open a themed list and work by keyboard.
  await openPage(driver, 'Meine Spiele');
  await waitFor(quiet(() => libraryHolds(driver, GAMES.length)), 10000, 'the library');
  assert.equal(await js('return document.querySelectorAll("select").length'), 0, 'no native select is left');
  assert.equal(await js('return document.querySelectorAll("[title]").length'), 0, 'no title attributes in the library');
  const status = await driver.findElement(By.css('[role=combobox][aria-label="Status"]'));
  await status.click();
  const list = await driver.findElement(By.css('[role=listbox]'));
  const looks = await js(`const l = arguments[0], s = getComputedStyle(l);
    return { bg: s.backgroundColor, radius: s.borderTopLeftRadius, options: [...l.querySelectorAll('[role=option]')].map((o) => o.textContent),
             weight: getComputedStyle(document.querySelector('[role=combobox][aria-label="Status"] .select-value')).fontWeight }`, list);
  assert.deepEqual(looks.options, ['Jeder Status', 'Spiele ich', 'Durchgespielt', 'Abgebrochen', 'Ohne Status']);
  assert.equal(looks.bg, 'rgb(26, 27, 35)', 'the list is drawn on the design surface');
  assert.equal(looks.radius, '10px');
  assert.equal(looks.weight, '600');
  await shot('firstuse-library-toolbar-1280x820.png');
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.equal((await driver.findElements(By.css('[role=listbox]'))).length, 0, 'Escape closes the list');

  const sort = await driver.findElement(By.css('[role=combobox][aria-label="Sortierung"]'));
  await js('arguments[0].focus()', sort);
  await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
  await driver.actions().sendKeys('n').perform();
  assert.equal(await js(`return document.getElementById(arguments[0].getAttribute('aria-activedescendant')).textContent`, sort), 'Name');
  await driver.actions().sendKeys(Key.ENTER).perform();
  await waitFor(async () => (await sort.getAttribute('textContent')) === 'Name', 3000, 'the sort to change');
  const names = await js("return [...document.querySelectorAll('.gcard-name')].map((n) => n.textContent)");
  assert.deepEqual(names, [...names].sort((a, b) => a.localeCompare(b, 'de', { sensitivity: 'base' })), 'sorted by name');
  assert.equal(await js("return localStorage.getItem('orrelin.library.sort')"), 'name');

  // The page area keeps its scroll bar track: narrowing to one hit does not move the grid.
  const gridLeft = () => js("return document.querySelector('.gcard').getBoundingClientRect().left");
  const before = await gridLeft();
  const search = await driver.findElement(By.css('header.titlebar input'));
  await search.sendKeys(RUNNING.name);
  await waitFor(quiet(async () => (await driver.findElements(By.css('.gcard'))).length === 1), 5000, 'one hit');
  assert.equal(await gridLeft(), before, 'the content does not shift when the page stops scrolling');

  // Title page: the long history is paged, Enter on a row leaves its dialog open, focus stays inside.
  const opened = Date.now();
  await driver.findElement(By.css('.gcard')).click();
  await waitFor(quiet(async () => (await driver.findElements(By.css('.st tbody tr'))).length > 0), 10000, 'the session table');
  console.log(`# title page with ${SESSIONS / 4 + 1} sessions drawn after ${Date.now() - opened} ms`);
  assert.equal((await driver.findElements(By.css('.st tbody tr'))).length, 50);
  assert.match(await driver.findElement(By.css('.st-pager-range')).getAttribute('textContent'), /^1–50 von 671$/);
  const pageHeight = await js("return document.querySelector('.page-area').scrollHeight");
  assert.ok(pageHeight < 6000, `page height ${pageHeight}`);
  assert.equal(await js('return document.querySelectorAll("[title]").length'), 0, 'no title attributes on the title page');
  await shot('firstuse-title-1280x820.png');

  const row = (await driver.findElements(By.css('.st tbody tr')))[1];
  await js('arguments[0].focus()', row);
  await driver.actions().sendKeys(Key.ENTER).perform();
  await sleep(600);
  assert.equal((await driver.findElements(By.css('[role=dialog]'))).length, 1, 'Enter on a row leaves the dialog open');
  for (let i = 0; i < 8; i++) {
    await driver.actions().sendKeys(Key.TAB).perform();
    assert.ok(await focusInDialog(), `Tab ${i + 1} stays in the dialog`);
  }
  for (let i = 0; i < 3; i++) {
    await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    assert.ok(await focusInDialog(), `Shift+Tab ${i + 1} stays in the dialog`);
  }
  await shot('firstuse-dialog-1280x820.png');
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(quiet(async () => (await driver.findElements(By.css('[role=dialog]'))).length === 0), 3000, 'the dialog to close');
  assert.ok(await js('return document.activeElement === arguments[0]', row), 'the focus is back on the row');

  // The merge dialog lists the library at once.
  const listed = await driver.executeAsyncScript(`
    const done = arguments[0];
    [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Zusammenführen').click();
    requestAnimationFrame(() => done(document.querySelectorAll('.merge-option').length));`);
  assert.ok(listed > 0, 'the merge list is filled in the first frame');
  await driver.actions().sendKeys(Key.ESCAPE).perform();

  // Dates in the session dialogs follow the web view's language, which the host sets to German
  // whatever the process locale (this test runs under LANG=C).
  assert.match(await js('return navigator.language'), /^de/);
  assert.equal(await js('return new Date(2026, 11, 14, 8, 34).toLocaleString()'), '14.12.2026, 08:34:00');

  // Sidebar collapse: the panel slides, the page is laid out once. Frames drawn in 400 ms, idle
  // and while collapsing, are printed for comparison (software rendering under Xvfb).
  const countFrames = (action) => driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    let n = 0; const t0 = performance.now();
    const tick = () => { n++; if (performance.now() - t0 < 400) requestAnimationFrame(tick); else done(n); };
    requestAnimationFrame(tick);
    ${action}`);
  const idle = await countFrames('');
  const collapsing = await countFrames("document.querySelector('.sidebar-collapse').click()");
  console.log(`# frames in 400 ms: ${idle} idle, ${collapsing} while the sidebar collapses`);
  await sleep(300);
  const cutFigures = () => js(`return [...document.querySelectorAll('.stat .kpi')].filter((k) => k.scrollWidth > k.clientWidth
    || k.getBoundingClientRect().right > k.closest('.stat').getBoundingClientRect().right).map((k) => k.textContent)`);
  assert.deepEqual(await cutFigures(), [], 'no figure runs over its card (1280, sidebar collapsed)');
  await shot('firstuse-sidebar-collapsed-game-1280x820.png');
  await js("document.querySelector('.sidebar-expand').click()");

  // ---- 1024×660 ----------------------------------------------------------------------------
  await resize(1024, 660);
  await waitFor(() => js("return document.querySelector('.sidebar').classList.contains('is-collapsed')"), 5000,
    'the sidebar to collapse in a narrow window');
  const lastVisible = await js(`
    const b = document.querySelector('.dock button:last-of-type'), r = b.getBoundingClientRect();
    return r.bottom <= innerHeight && document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest('button') === b;`);
  assert.ok(lastVisible, 'the community button is visible in the collapsed sidebar');
  assert.ok(await js(`const d = document.querySelector('[aria-label="Datenschutz"]').getBoundingClientRect(); return d.bottom <= innerHeight`));
  await shot('firstuse-sidebar-collapsed-game-1024x660.png');

  // Stat figures stay inside their cards.
  assert.deepEqual(await cutFigures(), [], 'no figure runs over its card (1024)');

  // The back button keeps its label with the sidebar opened in the small window.
  await js("document.querySelector('.sidebar-expand').click()");
  await sleep(400);
  const back = await js(`const b = document.querySelector('.titlebar-back'), r = b.getBoundingClientRect(),
    s = document.querySelector('header.titlebar form').getBoundingClientRect();
    return { text: b.textContent, fits: b.scrollWidth <= b.clientWidth + 1 && r.right <= s.left }`);
  assert.deepEqual(back, { text: 'Meine Spiele', fits: true });
  await shot('firstuse-title-expanded-1024x660.png');
  await js("document.querySelector('.sidebar-collapse').click()");

  // A dialog with its game select open, chosen by keyboard, in the small window.
  await openPage(driver, 'Timeline');
  await driver.findElement(By.xpath("//button[normalize-space()='Session hinzufügen']")).click();
  await waitFor(quiet(async () => (await driver.findElements(By.css('[role=dialog] [role=combobox]:not([disabled])'))).length === 1), 5000,
    'the add dialog with its game select');
  const gameSelect = await driver.findElement(By.css('[role=dialog] [role=combobox]'));
  await js('arguments[0].focus()', gameSelect);
  await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
  await driver.actions().sendKeys('hol').perform();
  const pointed = await js(`return document.getElementById(arguments[0].getAttribute('aria-activedescendant')).textContent`, gameSelect);
  assert.match(pointed, /^Hollow /);
  await shot('firstuse-dialog-1024x660.png');
  await driver.actions().sendKeys(Key.ENTER).perform();
  assert.equal(await gameSelect.getAttribute('textContent'), pointed);
  assert.equal((await driver.findElements(By.css('[role=dialog]'))).length, 1, 'Enter in the list leaves the dialog open');
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(quiet(async () => (await driver.findElements(By.css('[role=dialog]'))).length === 0), 3000, 'the dialog to close');

  // The library toolbar in the small window.
  await openPage(driver, 'Meine Spiele');
  await js("document.querySelector('.titlebar .search-clear')?.click()");
  await waitFor(quiet(() => libraryHolds(driver, GAMES.length)), 5000, 'the full library');
  await driver.findElement(By.css('[role=combobox][aria-label="Spielzeit"]')).click();
  await shot('firstuse-library-toolbar-1024x660.png');
  await driver.actions().sendKeys(Key.ESCAPE).perform();

  // The clips page greets a new user with what clips are.
  await openPage(driver, 'Clips');
  await waitFor(quiet(async () => (await driver.findElement(By.css('.page-area h1')).getAttribute('textContent')) === 'Clips'), 3000, 'the Clips heading');
  assert.equal(await driver.findElement(By.css('.page-area .page-subtitle')).getAttribute('textContent'),
    'Deine besten Momente per Tastendruck. Ein Replay-Puffer nimmt nur während eines Spiels auf.');

  game.kill();
  await driver.close();
});
