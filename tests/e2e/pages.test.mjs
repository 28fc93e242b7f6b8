// The main pages in the real program over a fixture Steam library and a generated history:
// dashboard totals, library search, adding a session, the program's refusal of an edit,
// timeline paging. E2E_HISTORY sets the number of generated sessions (default 2,000); the
// dashboard's time to "startup_ui_ready" is printed from the log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { outDir, sleep, tempEnv, readLog, visibleWindows, waitFor, startDriver } from './harness.mjs';

const GAMES = [
  [4000, 'Ashen Meridian'], [4001, 'Velvet Circuit'], [4002, 'Hollow Tide'], [4003, 'Starfall Tactics'], [4004, 'Northwind Saga'],
];
const SESSIONS = Number(process.env.E2E_HISTORY || 2000);

function steamFixture(home) {
  const apps = path.join(home, '.steam', 'steam', 'steamapps');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(path.join(apps, 'libraryfolders.vdf'),
    `"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"${path.join(home, '.steam', 'steam')}"\n\t}\n}\n`);
  for (const [id, name] of GAMES) {
    const dir = name.replace(/\W+/g, '');
    fs.mkdirSync(path.join(apps, 'common', dir), { recursive: true });
    fs.writeFileSync(path.join(apps, `appmanifest_${id}.acf`),
      `"AppState"\n{\n\t"appid"\t\t"${id}"\n\t"name"\t\t"${name}"\n\t"installdir"\t\t"${dir}"\n\t"StateFlags"\t\t"4"\n\t"SizeOnDisk"\t\t"1073741824"\n}\n`);
  }
}

// Sessions back from yesterday, one hour each, two hours apart, round-robin over the games.
// Returns the total seconds.
function writeHistory(db, count) {
  const script = `
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1]); n = int(sys.argv[2]); games = ${JSON.stringify(GAMES)}
end = (int(time.time()) // 86400) * 86400 - 86400
rows = []
for i in range(n):
    gid, name = games[i % len(games)]
    start = end - (i + 1) * 7200
    rows.append(('steam', gid, name, start, start + 3600, start + 3600, 3600, 'completed', 'live'))
db.executemany('INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, status, source) VALUES (?,?,?,?,?,?,?,?,?)', rows)
db.commit()`;
  const r = spawnSync('python3', ['-c', script, db, String(count)]);
  assert.equal(r.status, 0, r.stderr.toString());
  return count * 3600;
}

const durationText = (s) => {
  const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60);
  return h > 0 && m > 0 ? `${h} Std. ${m} Min.` : h > 0 ? `${h} Std.` : `${m} Min.`;
};
// WebKit paints a moment after the DOM settles.
const shot = async (name) => {
  await sleep(1000);
  spawnSync('import', ['-window', 'root', path.join(outDir, name)]);
};
const byText = (text) => By.xpath(`//button[normalize-space()='${text}']`);

async function openProgram(env, log, driverRef) {
  const driver = await startDriver(env);
  driverRef.push(driver);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => visibleWindows().length === 1, 15000, 'the window');
  await waitFor(() => /Start ✓ .*(Dashboard mit Daten gezeichnet|ohne Rückmeldung)/.test(readLog(log)), 60000, 'the view-ready signal');
  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 10000, 'the splash to go');
  return driver;
}

// React reads input values through its own setter; set them as a user's typing would.
const SET_VALUE = `
  const [el, value] = arguments;
  const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));`;

const localInput = (unix) => {
  const d = new Date(unix * 1000);
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
};

test('main pages over a generated history', async () => {
  const { env, log } = tempEnv();
  steamFixture(env.HOME);
  const drivers = [];

  // First start creates the database and reads the library.
  let driver = await openProgram(env, log, drivers);
  await driver.close();
  await sleep(1500);
  const total = writeHistory(path.join(env.HOME, '.local/share/app.orrelin.tracker/orrelin.db'), SESSIONS);

  fs.writeFileSync(log, '');
  driver = await openProgram(env, log, drivers);
  const released = /Dashboard mit Daten gezeichnet \((\d+) ms, t\+(\d+) ms\)/.exec(readLog(log));
  if (released) console.log(`# dashboard drawn with ${SESSIONS} sessions: t+${released[2]} ms after start-up began`);

  // Dashboard: the program's totals.
  await waitFor(async () => (await driver.findElements(By.css('.ledger'))).length === 1, 10000, 'the ledger');
  const ledger = await driver.findElement(By.css('.ledger')).getAttribute('textContent');
  assert.ok(ledger.includes(durationText(total)), `ledger shows ${durationText(total)}: ${ledger}`);
  assert.ok(ledger.includes(new Intl.NumberFormat('de-DE').format(SESSIONS)), ledger);
  await shot('pages-dashboard-1280x820.png');

  // Library search through the title bar.
  const search = await driver.findElement(By.css('header.titlebar input'));
  await search.sendKeys('hollow');
  await waitFor(async () => (await driver.findElements(By.css('.gcard'))).length === 1, 5000, 'one search hit');
  assert.equal(await driver.findElement(By.css('.gcard-name')).getAttribute('textContent'), 'Hollow Tide');
  await shot('pages-library-1280x820.png');

  // Add a session on the title page; it shows in the history and in the timeline.
  await driver.findElement(By.css('.gcard')).click();
  await waitFor(async () => (await driver.findElements(By.css('.st tbody tr'))).length > 0, 10000, 'the session table');
  // The history is paged; its size is in the pager ("1–50 von 400"), or the row count without one.
  const historySize = () => driver.executeScript(`
    const range = document.querySelector('.st-pager-range');
    return range ? Number(range.textContent.split(' von ')[1].replace(/\\./g, '')) : document.querySelectorAll('.st tbody tr').length;`);
  const before = await historySize();
  await driver.findElement(byText('Session hinzufügen')).click();
  const fields = await driver.findElements(By.css('.modal input[type="datetime-local"]'));
  const addStart = Math.floor(Date.now() / 60000) * 60 - 1800;
  await driver.executeScript(SET_VALUE, fields[0], localInput(addStart));
  await driver.executeScript(SET_VALUE, fields[1], localInput(addStart + 900));
  await driver.findElement(byText('Hinzufügen')).click();
  await waitFor(async () => (await historySize()) === before + 1, 10000, 'the new row');
  assert.match(await driver.findElement(By.css('.st tbody tr')).getAttribute('textContent'), /manuell/);
  await shot('pages-title-1280x820.png');

  await driver.findElement(By.xpath("//button[normalize-space()='Timeline']")).click();
  await waitFor(async () => (await driver.findElements(By.css('.tl-row'))).length > 0, 10000, 'the timeline');
  assert.match(await driver.findElement(By.css('.tl-row')).getAttribute('textContent'), /Hollow Tide[\s\S]*manuell/);

  // An edit that overlaps another session of the same game is refused with the program's text.
  await driver.findElement(By.css('.tl-row')).click();
  await driver.findElement(byText('Bearbeiten')).click();
  const edit = await driver.findElements(By.css('.modal input[type="datetime-local"]'));
  const yesterdayEnd = Math.floor(Date.now() / 86_400_000) * 86_400 - 86_400;
  // The generated sessions of Hollow Tide run at yesterdayEnd - (i+1)*7200 for i = 2, 7, …
  const other = yesterdayEnd - 3 * 7200;
  await driver.executeScript(SET_VALUE, edit[0], localInput(other + 600));
  await driver.executeScript(SET_VALUE, edit[1], localInput(other + 1200));
  await driver.findElement(byText('Speichern')).click();
  await waitFor(async () => (await driver.findElements(By.css('.modal [role="alert"]'))).length === 1, 5000, 'the refusal');
  const refusal = await driver.findElement(By.css('.modal [role="alert"]')).getAttribute('textContent');
  assert.ok(refusal.length > 0 && !/Unbekannter Fehler/.test(refusal), refusal);
  console.log(`# refusal: ${refusal}`);
  await shot('pages-edit-refused-1280x820.png');
  await driver.findElement(byText('Abbrechen')).click();
  await driver.findElement(byText('Schließen')).click();

  // Scrolling to the end loads the next page by itself.
  const rows = async () => (await driver.findElements(By.css('.tl-row'))).length;
  assert.equal(await rows(), 60);
  await driver.executeScript("const a = document.querySelector('.page-area'); a.scrollTop = a.scrollHeight;");
  await waitFor(async () => (await rows()) > 60, 10000, 'the second page');
  await shot('pages-timeline-1280x820.png');

  // The smallest window.
  const [id] = visibleWindows();
  spawnSync('xdotool', ['windowsize', id, '1024', '660']);
  await sleep(500);
  await shot('pages-timeline-1024x660.png');
  await driver.findElement(By.css('nav.nav-home button')).click();
  await waitFor(async () => (await driver.findElements(By.css('.ledger'))).length === 1, 5000, 'the dashboard');
  await sleep(500);
  await shot('pages-dashboard-1024x660.png');

  await driver.close();
});
