// The Wrapped page in the real program over this month's and last month's play: the page's code
// loaded when first opened, the cards played in the preview and the presentation, reduced motion
// followed, and cards exported through the real GTK dialogs as PNG files of exactly the format's
// size, with covers from the qlimg scheme. One card of each format stays in tests/e2e/out/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { animationsEnded, answerDialog, dataDir, openPage, outDir, sleep, tempEnv, readLog, visibleWindows, waitFor, startDriver } from './harness.mjs';

const GAMES = [[4000, 'Ashen Meridian'], [4001, 'Velvet Circuit'], [4002, 'Hollow Tide']];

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

// Covers and a hero image in the image cache, as the metadata pass leaves them.
function imageCache(env) {
  const colours = [['#c0392b', '#2c3e50'], ['#16a085', '#f1c40f'], ['#8e44ad', '#3498db']];
  GAMES.forEach(([id], i) => {
    const dir = path.join(dataDir(env), 'images', String(id));
    fs.mkdirSync(dir, { recursive: true });
    const [a, b] = colours[i];
    let r = spawnSync('convert', ['-size', '300x450', `gradient:${a}-${b}`, '-fill', 'white', '-pointsize', '60', '-gravity', 'center',
      '-annotate', '0', String(i + 1), path.join(dir, 'cover.jpg')]);
    assert.equal(r.status, 0, r.stderr.toString());
    r = spawnSync('convert', ['-size', '960x310', `radial-gradient:${b}-${a}`, path.join(dir, 'hero.jpg')]);
    assert.equal(r.status, 0, r.stderr.toString());
  });
}

const unix = (d) => Math.floor(d.getTime() / 1000);
const at = (base, days, hour) => unix(new Date(base.getFullYear(), base.getMonth(), base.getDate() + days, hour));

// Evenings of this month up to yesterday (or today's morning on the 1st) and of last month.
function history() {
  const now = new Date();
  const first = new Date(now.getFullYear(), now.getMonth(), 1);
  const lastMonth = new Date(now.getFullYear(), now.getMonth() - 1, 1);
  const sessions = [];
  const played = Math.max(1, now.getDate() - 1);
  for (let d = 0; d < played; d++) {
    const [id, name] = GAMES[d % 3 === 0 ? 0 : d % 3];
    const start = now.getDate() === 1 ? unix(now) - 4 * 3600 : at(first, d, 19);
    // The first game's evenings are two hours longer, so it leads the month on every date.
    sessions.push({ id, name, start, length: 3600 + (d % 4) * 1800 + (id === GAMES[0][0] ? 7200 : 0) });
  }
  for (let d = 0; d < 28; d += 2) sessions.push({ id: GAMES[1][0], name: GAMES[1][1], start: at(lastMonth, d, 20), length: 2700 });
  return sessions;
}

// Last year's play adds up to 1234 Std. 59 Min., a long time text for the summary's narrow figure.
function longYear(sessions) {
  const year = new Date().getFullYear() - 1;
  const [id, name] = GAMES[2];
  const already = sessions.filter((s) => new Date(s.start * 1000).getFullYear() === year).reduce((n, s) => n + s.length, 0);
  const days = Array.from({ length: 61 }, (_, d) => ({ id, name, start: at(new Date(year, 0, 5), d, 2), length: 20 * 3600 }));
  const rest = (1234 * 3600 + 59 * 60) - already - days.length * 20 * 3600;
  return [...days, { id, name, start: at(new Date(year, 0, 5), days.length, 2), length: rest }];
}

// The summary's figures that do not show whole in the preview: wider or higher than their box, or
// outside the card's content. The most played title's name is cut to its box on purpose.
const CUT_FIGURES = `
  const card = document.querySelector('.wr-preview [data-card="summary"]');
  const content = card.querySelector('.wr-content').getBoundingClientRect();
  return [...card.querySelectorAll('.wr-figure')].flatMap((f) => {
    const value = f.querySelector('.wr-figure-value'), r = f.getBoundingClientRect();
    if (value.querySelector('.wr-cut')) return [];
    const whole = value.scrollWidth <= value.clientWidth && value.scrollHeight <= value.clientHeight
      && r.top >= content.top - 0.5 && r.bottom <= content.bottom + 0.5 && r.left >= content.left - 0.5 && r.right <= content.right + 0.5;
    return whole ? [] : [f.querySelector('.wr-figure-label').textContent + ': ' + value.textContent];
  });`;

function writeHistory(db, sessions) {
  const script = `
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = [('steam', s['id'], s['name'], s['start'], s['start'] + s['length'], s['start'] + s['length'], s['length'], 'completed', 'live')
        for s in json.load(sys.stdin)]
db.executemany('INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, status, source) VALUES (?,?,?,?,?,?,?,?,?)', rows)
db.execute("INSERT OR IGNORE INTO tracked_apps (exe_name, name, mode, created_at) VALUES ('spotify.exe', 'Spotify', 'media', 1)")
db.execute("INSERT INTO app_sessions (app_id, started_at, ended_at, last_seen_at, duration_seconds, status) SELECT id, ?, ?, ?, 5400, 'completed' FROM tracked_apps WHERE exe_name = 'spotify.exe'", (rows[0][3], rows[0][3] + 5400, rows[0][3] + 5400))
db.commit()`;
  const r = spawnSync('python3', ['-c', script, db], { input: JSON.stringify(sessions) });
  assert.equal(r.status, 0, r.stderr.toString());
}

async function openProgram(env, log) {
  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => visibleWindows().length === 1, 15000, 'the window');
  await waitFor(() => /Start ✓ .*(Dashboard mit Daten gezeichnet|ohne Rückmeldung)/.test(readLog(log)), 60000, 'the view-ready signal');
  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 10000, 'the splash to go');
  return driver;
}

const shot = async (name) => {
  await sleep(800);
  spawnSync('import', ['-window', 'root', path.join(outDir, name)]);
};

const sizeOf = (file) => spawnSync('identify', ['-format', '%wx%h', file]).stdout.toString();
// Mean colour of a region (x, y, w, h) as "r,g,b" in 0..255.
const meanColour = (file, [x, y, w, h]) =>
  spawnSync('convert', [file, '-crop', `${w}x${h}+${x}+${y}`, '+repage', '-resize', '1x1!', '-format', '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]', 'info:']).stdout.toString();

const LOADED_WRAPPED = "return !!document.querySelector('link[href*=\"/assets/Wrapped-\"]')";

test('Wrapped: cards, presentation, reduced motion and PNG export through the real dialogs', async () => {
  const { env, log } = tempEnv();
  steamFixture(env.HOME);
  let driver = await openProgram(env, log);
  await driver.close();
  await sleep(1500);
  const recent = history();
  const sessions = [...recent, ...longYear(recent)];
  writeHistory(path.join(dataDir(env), 'orrelin.db'), sessions);
  imageCache(env);
  // The dialogs open in the Pictures folder of the desktop's user folders.
  const exports = path.join(env.HOME, 'exports');
  fs.mkdirSync(exports);
  fs.mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
  fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_PICTURES_DIR="$HOME/exports"\nXDG_DOCUMENTS_DIR="$HOME/exports"\n');
  fs.writeFileSync(log, '');
  driver = await openProgram(env, log);

  assert.equal(await driver.executeScript(LOADED_WRAPPED), false, 'no Wrapped code before the page is opened');
  await openPage(driver, 'Wrapped');
  await waitFor(async () => (await driver.findElements(By.css('.wr-preview .wr-card'))).length === 1, 15000, 'the first card');
  assert.equal(await driver.executeScript(LOADED_WRAPPED), true, 'the Wrapped code was loaded on first use');
  const caption = async () => driver.findElement(By.css('.wr-caption')).getAttribute('textContent');
  const total = Number((await caption()).split(' / ')[1].split(' ')[0]);
  assert.ok(total >= 8, `${total} cards`);
  // The cards animate: their elements reveal one after another.
  assert.ok((await driver.findElements(By.css('.wr-preview .wr-reveal'))).length > 0, 'animated reveal');
  await sleep(1500);
  await shot('wrapped-page-1280x820.png');

  // The player moves with the arrow keys.
  await driver.executeScript("document.activeElement && document.activeElement.blur()");
  await driver.actions().sendKeys('\uE014').perform();
  await waitFor(async () => (await caption()).startsWith('2 / '), 5000, 'the second card');

  // Clicking "Nächste Karte" again and again at one place leafs through every card: the label
  // between the buttons keeps its width whatever card it names.
  const next = await driver.executeScript(`const r = document.querySelector('[aria-label="Nächste Karte"]').getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
  for (let i = 2; i < total; i++) {
    await driver.actions().move({ x: next[0], y: next[1] }).click().perform();
    await waitFor(async () => (await caption()).startsWith(`${i + 1} / `), 5000, `card ${i + 1} by a click at the same place`);
  }
  for (let i = total; i > 2; i--) await driver.actions().sendKeys('\uE012').perform();
  await waitFor(async () => (await caption()).startsWith('2 / '), 5000, 'the second card again');

  // The presentation plays by itself and closes with Escape.
  await driver.findElement(By.xpath("//button[normalize-space()='Präsentieren']")).click();
  await waitFor(async () => (await driver.findElements(By.css('[aria-label="Wrapped Präsentation"]'))).length === 1, 5000, 'the presentation');
  const label = async () => driver.findElement(By.css('.wr-show-label')).getAttribute('textContent');
  assert.match(await label(), /^1 \/ \d+ · Intro/);
  await waitFor(async () => /^2 \/ /.test(await label()), 5000, 'the second card after the intro');
  await shot('wrapped-presentation-1280x820.png');
  await driver.actions().sendKeys(' ').perform();
  assert.match(await label(), /pausiert$/);
  await driver.actions().sendKeys('\uE00C').perform();
  await waitFor(async () => (await driver.findElements(By.css('.wr-show'))).length === 0, 5000, 'the presentation to close');

  // One card in each format through the save dialog; the file has exactly the format's size.
  const formats = [['Story', 'story', '1080x1920'], ['Post', 'post', '1080x1350'], ['Quadrat', 'square', '1080x1080']];
  const cardsToShow = ['topGame', 'topList', 'summary'];
  for (const [i, [formatLabel, id, size]] of formats.entries()) {
    await driver.findElement(By.css('[aria-labelledby="wr-format-label"]')).click();
    await driver.findElement(By.xpath(`//*[@role='option'][normalize-space()='${formatLabel}']`)).click();
    await driver.findElement(By.xpath(`//ol[contains(@class,'wr-card-list')]//button[contains(., '${['Spiel Nr. 1', 'Topspiele', 'Zusammenfassung'][i]}')]`)).click();
    await driver.findElement(By.xpath("//button[contains(., 'Diese Karte exportieren')]")).click();
    const file = path.join(exports, `karte-${id}.png`);
    await answerDialog('Wrapped Grafik speichern', file);
    await waitFor(async () => (await driver.findElements(By.xpath(`//*[contains(text(), 'Gespeichert: ${file}')]`))).length === 1, 30000, `the notice for ${id}`);
    assert.equal(sizeOf(file), size, `${id} is ${size}`);
    if (id === 'story') {
      // The number-one card shows the first title's cover from the image cache (red at its top,
      // not the letter fallback's grey) where the preview has it.
      const [x, y, w, h] = await driver.executeScript(`
        const card = document.querySelector('.wr-preview .wr-card');
        const a = card.getBoundingClientRect(), b = card.querySelector('.wr-cover-large').getBoundingClientRect();
        const k = 1080 / a.width;
        return [b.left - a.left, b.top - a.top, b.width, b.height].map((v) => Math.round(v * k));`);
      const [r, g, b] = meanColour(file, [x + 10, y + 10, w - 20, Math.round(h / 4)]).split(',').map(Number);
      assert.ok(r > 140 && g < 110 && b < 110, `cover colour ${r},${g},${b} at ${x},${y} ${w}x${h}`);
    }
    fs.copyFileSync(file, path.join(outDir, `wrapped-${cardsToShow[i]}-${id}-${size}.png`));
  }
  // All cards into one folder through the folder dialog.
  await driver.findElement(By.xpath(`//button[contains(., 'Alle ${total} Karten exportieren')]`)).click();
  const folder = path.join(exports, 'alle');
  fs.mkdirSync(folder);
  await answerDialog('Ordner für den Export von Wrapped wählen', folder, { folder: true });
  await waitFor(async () => (await driver.findElements(By.xpath(`//*[contains(text(), '${total} Grafiken gespeichert in ${folder}')]`))).length === 1, 60000, 'the folder notice');
  const written = fs.readdirSync(folder).sort();
  assert.equal(written.length, total);
  assert.match(written[0], /^quellarc-wrapped-.+-01-intro-square\.png$/);
  for (const f of written) assert.equal(sizeOf(path.join(folder, f)), '1080x1080', f);
  await shot('wrapped-exported-1280x820.png');

  // Every figure of the summary shows whole in each format, this month's and last year's long
  // play time too.
  const choose = async (labelledBy, option) => {
    await driver.findElement(By.css(`[aria-labelledby="${labelledBy}"]`)).click();
    await driver.findElement(By.xpath(`//*[@role='option'][normalize-space()='${option}']`)).click();
  };
  const now = new Date();
  const periods = [['Dieser Monat', new Intl.DateTimeFormat('de-DE', { month: 'long', year: 'numeric' }).format(now)],
    ['Letztes Jahr', String(now.getFullYear() - 1)]];
  for (const [period, periodLabel] of periods) {
    await choose('wr-period-label', period);
    for (const formatLabel of ['Story', 'Post', 'Quadrat']) {
      await choose('wr-format-label', formatLabel);
      await driver.findElement(By.xpath("//ol[contains(@class,'wr-card-list')]//button[contains(., 'Zusammenfassung')]")).click();
      await waitFor(() => driver.executeScript("return document.querySelector('.wr-preview [data-card=\"summary\"] .wr-title-summary')?.textContent")
        .then((t) => t === `Das war dein ${periodLabel}.`), 15000, `the summary of ${period}`);
      await animationsEnded(driver);
      assert.deepEqual(await driver.executeScript(CUT_FIGURES), [], `${period}, ${formatLabel}`);
    }
  }
  const playTime = await driver.executeScript(`return [...document.querySelectorAll('.wr-preview .wr-figure')]
    .find((f) => f.querySelector('.wr-figure-label').textContent === 'Spielzeit').querySelector('.wr-figure-value').textContent`);
  assert.equal(playTime, '1.234 Std. 59 Min.');
  await shot('wrapped-summary-long-square-1280x820.png');

  // The sessions as CSV from the settings page: the name typed as .CSV keeps its extension.
  await openPage(driver, 'Einstellungen');
  await driver.findElement(By.xpath("//nav[@aria-label='Einstellungsbereiche']//button[.//span[normalize-space()='Daten & Datenschutz']]")).click();
  await waitFor(async () => (await driver.findElements(By.xpath("//button[normalize-space()='Exportieren']"))).length === 1, 5000, 'the export button');
  await driver.findElement(By.xpath("//button[normalize-space()='Exportieren']")).click();
  const csv = path.join(exports, 'sitzungen.CSV');
  await answerDialog('Trackingdaten exportieren', csv);
  await waitFor(async () => (await driver.findElements(By.xpath(`//*[contains(text(), 'Exportiert nach ${csv}')]`))).length === 1, 30000, 'the export notice');
  const lines = fs.readFileSync(csv, 'utf8').split('\n');
  assert.equal(lines[0], '\uFEFFid,plattform,geraet,spiel,beginn,ende,dauer_sekunden,status,quelle');
  assert.equal(lines.length - 2, sessions.length);
  assert.equal(lines.at(-1), '');
  assert.match(lines[1], /^\d+,steam,,(Ashen Meridian|Velvet Circuit|Hollow Tide),\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00,/);
  await driver.close();

  // With animations switched off in the desktop settings the page asks for reduced motion: no reveal.
  fs.mkdirSync(path.join(env.XDG_CONFIG_HOME, 'gtk-3.0'), { recursive: true });
  fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-enable-animations=0\n');
  await sleep(1500);
  fs.writeFileSync(log, '');
  driver = await openProgram(env, log);
  assert.equal(await driver.executeScript("return matchMedia('(prefers-reduced-motion: reduce)').matches"), true, 'reduced motion');
  await openPage(driver, 'Wrapped');
  await waitFor(async () => (await driver.findElements(By.css('.wr-preview .wr-card'))).length === 1, 15000, 'the first card');
  assert.equal((await driver.findElements(By.css('.wr-preview .wr-reveal, .wr-preview .wr-enter'))).length, 0, 'no animation');
  await driver.close();
});
