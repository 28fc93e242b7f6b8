// Covers and store data in the real program against a fake store and CDN over verified TLS: the
// metadata pass fills the image cache, qlimg serves it to the pages with the listed headers, a
// missing image falls back to the letter tile; a thousand-game library keeps the store pacing,
// the window answers during the pass and a restart goes on where the last run stopped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { By } from 'selenium-webdriver';
import {
  INVOKE, dataDir, makeSteamLibrary, outDir, readLog, seedSettings, sleep, startDriver, tempEnv, visibleWindows,
  waitFor, libraryHolds, openPage,
} from './harness.mjs';
import { makeImage, startFakeStore } from './fake_store.mjs';

const GAMES = [
  { appId: 4100, name: 'Ashen Meridian', colors: ['#2b5876', '#4e4376'] },
  { appId: 4101, name: 'Velvet Circuit', colors: ['#b24592', '#f15f79'] },
  { appId: 4102, name: 'Hollow Tide', colors: ['#136a8a', '#267871'] },
  { appId: 4103, name: 'Starfall Tactics', colors: ['#e96443', '#904e95'] },
  { appId: 4104, name: 'Northwind Saga' },  // the store and CDN know nothing of it
];

const invoke = async (driver, cmd, args = {}) => {
  const r = await driver.executeAsyncScript(INVOKE, cmd, args);
  if (r.error) throw new Error(`${cmd}: ${r.error}`);
  return r.ok;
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

function writeSessions(env, games) {
  const script = `
import sqlite3, sys, time, json
db = sqlite3.connect(sys.argv[1]); games = json.loads(sys.argv[2])
now = int(time.time())
rows = []
for i, (gid, name) in enumerate(games):
    for k in range(3):
        start = now - 86400 * (k + 1) - 3600 * (i + 1)
        rows.append(('steam', gid, name, start, start + 1800 * (len(games) - i), start + 1800 * (len(games) - i), 1800 * (len(games) - i), 'completed', 'live'))
db.executemany('INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, status, source) VALUES (?,?,?,?,?,?,?,?,?)', rows)
db.commit()`;
  const r = spawnSync('python3', ['-c', script, path.join(dataDir(env), 'orrelin.db'),
    JSON.stringify(games.map((g) => [g.appId, g.name]))]);
  assert.equal(r.status, 0, r.stderr.toString());
}

test('covers from the store and CDN show on the library, title and dashboard pages', async () => {
  const { env, log } = tempEnv();
  makeSteamLibrary(env.HOME, GAMES);
  const art = fs.mkdtempSync(path.join(os.tmpdir(), 'orrelin-art-'));
  const images = new Map();
  for (const g of GAMES.filter((x) => x.colors)) {
    const [a, b] = g.colors;
    images.set(`/cdn/store_item_assets/steam/apps/${g.appId}/library_600x900.jpg`,
      makeImage(path.join(art, `${g.appId}-c.jpg`), '600x900', a, b, g.name.replace(' ', '\n')));
    images.set(`/cdn/store_item_assets/steam/apps/${g.appId}/library_hero.jpg`,
      makeImage(path.join(art, `${g.appId}-h.jpg`), '1920x620', b, a));
    images.set(`/img/header-${g.appId}.png`, makeImage(path.join(art, `${g.appId}-hd.png`), '460x215', a, b, g.name));
  }
  fs.rmSync(art, { recursive: true, force: true });
  const store = await startFakeStore((url) => {
    const image = images.get(url);
    if (image) return { type: url.endsWith('.png') ? 'image/png' : 'image/jpeg', body: image };
    const ask = /^\/api\/appdetails\?appids=(\d+)&l=german$/.exec(url);
    if (!ask) return null;
    const game = GAMES.find((g) => g.appId === Number(ask[1]));
    if (!game?.colors) return { body: JSON.stringify({ [ask[1]]: { success: false } }) };
    return { body: JSON.stringify({ [ask[1]]: { success: true, data: {
      steam_appid: game.appId, name: game.name, type: 'game', developers: ['Quellarc Test Studio'],
      short_description: 'Ein Spiel &amp; mehr', header_image: `${store.base}/img/header-${game.appId}.png`,
    } } }) };
  });
  seedSettings(env, { online_metadata: '1', metadata_store_url: store.base, metadata_cdn_url: `${store.base}/cdn` });
  env.ORRELIN_CA_BUNDLE = store.caFile;

  let driver = await openProgram(env, log);
  const status = await invoke(driver, 'get_startup_status');
  const task = status.background.find((b) => b.id === 'metadata');
  assert.deepEqual([task.status, task.detail], ['done', 'Fehlende Cover werden im Hintergrund geladen']);
  await waitFor(async () => (await invoke(driver, 'get_settings_info')).metadataSyncedAt !== null, 30000, 'the pass to end');
  // In the library's order: by name.
  const byName = [...GAMES].sort((a, b) => a.name.toLowerCase().localeCompare(b.name.toLowerCase()));
  assert.deepEqual(store.storeAsks().map((a) => a.id), byName.map((g) => g.appId));
  assert.ok(store.storeAsks().every((a) => a.agent === 'Orrelin-Desktop/0.25'));
  await driver.close();
  await sleep(1500);

  // With play history the dashboard shows covers too; the next start asks the store nothing.
  writeSessions(env, GAMES);
  driver = await openProgram(env, log);
  await waitFor(async () => (await invoke(driver, 'get_settings_info')).metadataSyncRunning === false, 20000, 'the pass');
  assert.equal(store.storeAsks().length, GAMES.length, 'fresh entries are not asked again');

  // qlimg through the real web view: answers, headers, and an image a canvas may read back.
  const probe = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const ask = (p) => fetch('qlimg://localhost' + p).then(async (r) => ({ path: p, status: r.status,
      type: r.headers.get('content-type'), cache: r.headers.get('cache-control'),
      origin: r.headers.get('access-control-allow-origin'), size: (await r.arrayBuffer()).byteLength }));
    const canvas = () => new Promise((resolve) => {
      const img = new Image(); img.crossOrigin = 'anonymous';
      img.onload = () => { const c = document.createElement('canvas'); c.width = 8; c.height = 8;
        c.getContext('2d').drawImage(img, 0, 0, 8, 8);
        try { resolve(c.toDataURL().length > 100 ? 'readable' : 'empty'); } catch (e) { resolve(String(e)); } };
      img.onerror = () => resolve('load error');
      img.src = 'qlimg://localhost/steam/4101/cover?r=1';
    });
    Promise.all([ask('/steam/4100/cover'), ask('/4102/header'), ask('/steam/4104/cover'), ask('/steam/4100/banner'),
                 canvas()]).then(done, (e) => done(String(e)));`);
  const [cover, header, missing, banner, drawn] = probe;
  // Access-Control-Allow-Origin is not readable from a page; the canvas read-back below shows it.
  assert.deepEqual(cover, { path: '/steam/4100/cover', status: 200, type: 'image/jpeg', cache: 'max-age=600', origin: null,
    size: images.get('/cdn/store_item_assets/steam/apps/4100/library_600x900.jpg').length });
  assert.equal(header.status, 200);
  assert.equal(header.type, 'image/png');
  for (const miss of [missing, banner]) {
    assert.equal(miss.status, 404, miss.path);
    assert.equal(miss.cache, 'no-store', miss.path);
    assert.equal(miss.size, 0, miss.path);
  }
  assert.equal(drawn, 'readable');

  // Dashboard: the shelf of recent games with their covers.
  await waitFor(async () => (await driver.findElements(By.css('.shelf-cover img.cover-img.is-loaded'))).length >= 4, 10000, 'dashboard covers');
  await driver.executeScript("document.querySelector('.shelf').scrollIntoView({ block: 'center' });");
  await shot('metadata-dashboard.png');

  // Library: four covers loaded, the fifth game shows its letter.
  await openPage(driver, 'Meine Spiele');
  await waitFor(async () => (await driver.findElements(By.css('.gcard'))).length === GAMES.length, 10000, 'the library');
  await waitFor(async () => (await driver.findElements(By.css('.gcard img.cover-img.is-loaded'))).length === 4, 10000, 'four covers');
  const letter = await driver.findElement(By.xpath("//button[@data-tip='Northwind Saga']//div[contains(@class,'letter-cover')]"));
  assert.equal(await letter.findElement(By.css('.letter-cover-letter')).getAttribute('textContent'), 'N');
  await shot('metadata-library.png');

  // Title page: hero background and cover.
  await driver.findElement(By.css("button.gcard[data-tip='Ashen Meridian']")).click();
  await waitFor(async () => (await driver.findElements(By.css('.hero-art img.cover-img.is-loaded, .hero-cover img.cover-img.is-loaded'))).length === 2, 10000, 'hero and cover');
  await sleep(1500);
  await shot('metadata-title.png');
  const facts = await driver.findElement(By.css('.hero')).getAttribute('textContent');
  assert.ok(facts.includes('Quellarc Test Studio'), `the store's developer on the title page: ${facts}`);

  await driver.close();
  await sleep(1000);
  assert.match(readLog(log), /INFO  Beendet/);
});

test('a thousand games: store pacing, a responsive window, and a restart that goes on', async () => {
  const { env, log } = tempEnv();
  const games = Array.from({ length: 1000 }, (_, i) => ({ appId: 200000 + i, name: `Spiel ${String(i).padStart(4, '0')}` }));
  makeSteamLibrary(env.HOME, games);
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'orrelin-art-'));
  const cover = makeImage(path.join(tmp, 'c.jpg'), '300x450', '#1f4037', '#99f2c8');
  fs.rmSync(tmp, { recursive: true, force: true });
  const store = await startFakeStore((url) => {
    if (/\/library_600x900\.jpg$/.test(url)) return { type: 'image/jpeg', body: cover };
    const ask = /^\/api\/appdetails\?appids=(\d+)&l=german$/.exec(url);
    if (!ask) return null;
    return { body: JSON.stringify({ [ask[1]]: { success: true, data: { steam_appid: Number(ask[1]), name: `Store ${ask[1]}` } } }) };
  });
  seedSettings(env, { online_metadata: '1', metadata_store_url: store.base, metadata_cdn_url: `${store.base}/cdn` });
  env.ORRELIN_CA_BUNDLE = store.caFile;

  let driver = await openProgram(env, log);
  await waitFor(() => store.storeAsks().length >= 1, 20000, 'the first store request');

  // While the pass runs: commands on the window thread and on the pool, and a page change.
  const latencies = { window: [], pool: [] };
  const until = performance.now() + 12000;
  let pageSwitchMs = null;
  while (performance.now() < until) {
    let t = performance.now();
    await invoke(driver, 'get_tracking_status');
    latencies.window.push(performance.now() - t);
    t = performance.now();
    const list = await invoke(driver, 'get_games');
    latencies.pool.push(performance.now() - t);
    assert.equal(list.length, 1000);
    if (pageSwitchMs === null && performance.now() > until - 8000) {
      t = performance.now();
      await openPage(driver, 'Meine Spiele');
      await waitFor(() => libraryHolds(driver, 1000), 15000, 'the library of 1000');
      pageSwitchMs = performance.now() - t;
    }
    await sleep(200);
  }
  const max = (xs) => Math.round(Math.max(...xs));
  const pct = (xs, p) => Math.round([...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) * p)]);
  console.log(`# during the pass: get_tracking_status median ${pct(latencies.window, 0.5)} ms, p90 ${pct(latencies.window, 0.9)} ms,`
    + ` max ${max(latencies.window)} ms; get_games (1000) median ${pct(latencies.pool, 0.5)} ms, max ${max(latencies.pool)} ms;`
    + ` library page drawn in ${Math.round(pageSwitchMs)} ms`);
  // Generous bounds: the window answers at once nearly always; the worst moment is a redraw of
  // the thousand-card page after a change.
  assert.ok(pct(latencies.window, 0.5) < 100, `window thread median ${pct(latencies.window, 0.5)} ms`);
  assert.ok(max(latencies.window) < 3000, `window thread answered within 3 s: ${max(latencies.window)} ms`);
  await shot('metadata-thousand-library.png');

  const first = store.storeAsks();
  const gaps = first.slice(1).map((a, i) => a.at - first[i].at);
  console.log(`# ${first.length} store requests in the first run, gaps ${Math.round(Math.min(...gaps))}–${Math.round(Math.max(...gaps))} ms`);
  assert.ok(first.length >= 5, `some requests: ${first.length}`);
  assert.ok(Math.min(...gaps) >= 1195, `at least 1.2 s apart: ${Math.min(...gaps)} ms`);
  assert.deepEqual(first.map((a) => a.id), games.slice(0, first.length).map((g) => g.appId).sort((a, b) => a - b),
    'the pass goes through the library in its order');

  const closeStart = performance.now();
  await driver.close();
  await waitFor(() => /INFO  Beendet/.test(readLog(log)), 10000, 'the orderly end');
  console.log(`# closed ${Math.round(performance.now() - closeStart)} ms after the request during a pass`);
  const askedBefore = new Set(store.storeAsks().map((a) => a.id));
  const lastBefore = Math.max(...askedBefore);
  await sleep(1000);

  // The next start goes on after the games already stored.
  const resumeFrom = store.storeAsks().length;
  driver = await openProgram(env, log);
  await waitFor(() => store.storeAsks().length >= resumeFrom + 3, 20000, 'requests of the second run');
  const again = store.storeAsks().slice(resumeFrom);
  const repeated = again.filter((a) => askedBefore.has(a.id)).map((a) => a.id);
  // Only a request cut short by the end of the last run may be asked again.
  assert.ok(repeated.every((id) => id === lastBefore), `asked again: ${repeated}`);
  assert.ok(again[0].id >= lastBefore, `resumed at ${again[0].id} after ${lastBefore}`);
  console.log(`# second run started at ${again[0].id} (first run ended at ${lastBefore})`);
  await driver.close();
});
