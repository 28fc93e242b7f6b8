// The analytics page and the dashboard's week in the real program over a generated year of
// play: the dashboard's "Diese Woche" figure and bars, the page's code loaded only when the page
// is first opened, its charts drawn, and a heat-map click that lists that day's sessions.
// Screenshots at 1280×820 and 1024×660 land in tests/e2e/out/.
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

const unix = (d) => Math.floor(d.getTime() / 1000);
const dayStart = (daysAgo) => { const n = new Date(); return new Date(n.getFullYear(), n.getMonth(), n.getDate() - daysAgo); };
const at = (daysAgo, hour, minute = 0) => { const d = dayStart(daysAgo); d.setHours(hour, minute); return unix(d); };
const dateText = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

// A year of evenings: two days of three with play, one night over midnight ten days ago, and a
// short session earlier today when the day is old enough.
function history() {
  const sessions = [];
  for (let d = 1; d <= 400; d++) {
    if (d % 3 === 0) continue;
    const [id, name] = GAMES[d % GAMES.length];
    sessions.push({ id, name, start: at(d, 19), length: 3600 + (d % 5) * 900 });
  }
  sessions.push({ id: GAMES[3][0], name: GAMES[3][1], start: at(10, 23), length: 7200 });
  const now = unix(new Date());
  if (now - unix(dayStart(0)) > 3 * 3600) sessions.push({ id: GAMES[0][0], name: GAMES[0][1], start: now - 3000, length: 1200 });
  return sessions;
}

function writeHistory(db, sessions) {
  const script = `
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = [('steam', s['id'], s['name'], s['start'], s['start'] + s['length'], s['start'] + s['length'], s['length'], 'completed', 'live')
        for s in json.load(sys.stdin)]
db.executemany('INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, status, source) VALUES (?,?,?,?,?,?,?,?,?)', rows)
db.commit()`;
  const r = spawnSync('python3', ['-c', script, db], { input: JSON.stringify(sessions) });
  assert.equal(r.status, 0, r.stderr.toString());
}

const durationText = (s) => {
  const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60);
  return h > 0 && m > 0 ? `${h} Std. ${m} Min.` : h > 0 ? `${h} Std.` : `${m} Min.`;
};
const shot = async (name) => {
  await sleep(1000);
  spawnSync('import', ['-window', 'root', path.join(outDir, name)]);
};

async function openProgram(env, log) {
  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => visibleWindows().length === 1, 15000, 'the window');
  await waitFor(() => /Start ✓ .*(Dashboard mit Daten gezeichnet|ohne Rückmeldung)/.test(readLog(log)), 60000, 'the view-ready signal');
  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 10000, 'the splash to go');
  return driver;
}

// The page's module brings its style sheet, which the loader links into the document head.
const LOADED_ANALYTICS = "return !!document.querySelector('link[href*=\"/assets/Analytics-\"]')";

// Both heat maps as laid out: the year's cells, a weekday-by-hour cell, and how far each legend's
// right edge lies from its grid's.
const HEAT_GEOMETRY = `
  const box = (e) => e.getBoundingClientRect();
  const year = box(document.querySelector('.an-heat-cell'));
  const week = box([...document.querySelectorAll('.an-heat-col')].pop());
  const hour = box(document.querySelector('.wp-cell'));
  const lastHour = box([...document.querySelectorAll('.wp-cell')].pop());
  return { year: [year.width, year.height], hour: [hour.width, hour.height],
           yearLegend: box(document.querySelector('.an-heat-legend')).right - week.right,
           hourLegend: box(document.querySelector('.wp-legend')).right - lastHour.right };`;

async function checkHeatMaps(driver) {
  const g = await driver.executeScript(HEAT_GEOMETRY);
  assert.deepEqual(g.year, [12, 12], 'a day of the year is a 12 px square');
  assert.equal(g.hour[0], g.hour[1], 'an hour cell is square');
  assert.ok(g.hour[1] >= 10 && g.hour[1] <= 22, `an hour cell is ${g.hour[1]} px high`);
  assert.ok(Math.abs(g.yearLegend) < 1, `the year's legend ends ${g.yearLegend} px from its grid's right edge`);
  assert.ok(Math.abs(g.hourLegend) < 1, `the rhythm's legend ends ${g.hourLegend} px from its grid's right edge`);
}

test('analytics page and the dashboard week over a generated year', async () => {
  const { env, log } = tempEnv();
  steamFixture(env.HOME);
  let driver = await openProgram(env, log);
  await driver.close();
  await sleep(1500);
  const sessions = history();
  writeHistory(path.join(env.HOME, '.local/share/app.orrelin.tracker/orrelin.db'), sessions);
  fs.writeFileSync(log, '');
  driver = await openProgram(env, log);

  // The dashboard's week: the program's sum since Monday and one filled bar per played day.
  const now = unix(new Date());
  const monday = dayStart((new Date().getDay() + 6) % 7);
  const playedDays = new Set();
  let week = 0;
  for (const s of sessions) {
    let from = Math.max(s.start, unix(monday));
    const to = Math.min(s.start + s.length, now);
    week += Math.max(0, to - from);
    for (let d = 0; d < 7 && from < to; d++) {
      const next = unix(new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + d + 1));
      if (from < next && Math.min(to, next) > from) { playedDays.add(d); from = Math.min(to, next); }
    }
  }
  await waitFor(async () => (await driver.findElements(By.css('.ledger-week'))).length === 1 || week === 0, 15000, 'the week figure');
  const ledger = await driver.findElement(By.css('.ledger')).getAttribute('textContent');
  if (week > 0) {
    assert.ok(ledger.includes(durationText(week)), `the week shows ${durationText(week)}: ${ledger}`);
    assert.ok(ledger.includes(`An ${playedDays.size} von 7 Tagen gespielt`), ledger);
    assert.equal((await driver.findElements(By.css('.weekbar-fill'))).length, playedDays.size);
  } else {
    assert.ok(ledger.includes('Diese Woche noch nicht gespielt.'), ledger);
  }
  console.log(`# this week: ${durationText(week)} on ${playedDays.size} days`);
  await shot('analytics-dashboard-1280x820.png');

  // The page's code arrives with its first opening.
  assert.equal(await driver.executeScript(LOADED_ANALYTICS), false, 'no analytics code before the page is opened');
  const nav = (label) => driver.findElement(By.xpath(`//nav//button[normalize-space()='${label}' or @aria-label='${label}']`));
  await waitFor(() => nav('Analytics').click().then(() => true, () => false), 5000, 'a click on Analytics');
  await waitFor(async () => (await driver.findElements(By.css('.an-figures .stat'))).length === 4, 15000, 'the key figures');
  assert.equal(await driver.executeScript(LOADED_ANALYTICS), true, 'the analytics code was loaded on first use');

  // The default range is the last 30 days, drawn as bars of hours per day.
  await waitFor(async () => (await driver.findElements(By.css('.an-chart .recharts-rectangle'))).length > 0, 10000, 'the bars');
  const bars = await driver.findElements(By.css('.an-chart .recharts-rectangle'));
  const thirty = sessions.filter((s) => s.start >= unix(dayStart(29)));
  assert.ok(bars.length >= 15 && bars.length <= 30, `${bars.length} bars for the last 30 days`);
  const figure = await driver.findElement(By.css('.stat-highlight .kpi')).getAttribute('textContent');
  assert.equal(figure, durationText(thirty.reduce((sum, s) => sum + Math.min(s.length, now - s.start), 0)));
  const ranking = await driver.findElements(By.css('.an-ranking tbody tr'));
  assert.equal(ranking.length, GAMES.length);
  assert.ok((await driver.findElements(By.css('.an-heat-cell'))).length >= 365);
  // The newest bar's tooltip names its day and play time.
  await driver.actions().move({ origin: bars[bars.length - 1] }).perform();
  await waitFor(async () => (await driver.findElements(By.css('.an-tooltip'))).length === 1, 5000, 'the tooltip');
  const tip = await driver.findElement(By.css('.an-tooltip')).getAttribute('textContent');
  assert.match(tip, /^\d+\. \S+ \d{4}.*(Std\.|Min\.)/, tip);
  await shot('analytics-1280x820.png');
  await driver.executeScript("const a = document.querySelector('.page-area'); a.scrollTop = document.querySelector('.an-heading').offsetTop - 20;");
  await shot('analytics-ranking-1280x820.png');
  await checkHeatMaps(driver);
  await driver.executeScript("document.querySelector('.an-heat-block').closest('.card').scrollIntoView({ block: 'start' })");
  await shot('analytics-heat-1280x820.png');

  // A click on the heat map's day ten days ago lists its two sessions, the night one cut at midnight.
  const day = dateText(dayStart(10));
  const cell = await driver.findElement(By.css(`.an-heat-cell[data-date="${day}"]`));
  await driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", cell);
  await cell.click();
  await waitFor(async () => (await driver.findElements(By.css('.an-day-list li'))).length === 2, 10000, "that day's sessions");
  const rows = await Promise.all((await driver.findElements(By.css('.an-day-list li'))).map((r) => r.getAttribute('textContent')));
  assert.match(rows[0], /Starfall Tactics.*23:00 bis .*0[0-2]:00 · Session gesamt 2 Std\..*Std\./);
  assert.match(rows[1], new RegExp(`${GAMES[10 % GAMES.length][1]}.*19:00 bis`));
  await sleep(300);
  await shot('analytics-day-1280x820.png');

  // The smallest window, from the top of the page.
  const [id] = visibleWindows();
  spawnSync('xdotool', ['windowsize', id, '1024', '660']);
  await driver.executeScript("document.querySelector('.page-area').scrollTop = 0");
  await sleep(800);
  await shot('analytics-1024x660.png');
  await driver.executeScript("const a = document.querySelector('.page-area'); a.scrollTop = document.querySelector('.an-pair').offsetTop - 20;");
  await shot('analytics-lower-1024x660.png');
  await checkHeatMaps(driver);
  await driver.executeScript("document.querySelector('.wp').closest('.card').scrollIntoView({ block: 'end' })");
  await shot('analytics-heat-1024x660.png');

  await driver.close();
});
