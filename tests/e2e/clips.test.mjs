// Clips in the real program with the real ffmpeg: while a Steam game runs the replay buffer
// records the display, "save_clip" cuts a clip with its thumbnail, the clips page lists it and
// plays and seeks it from its file, deleting moves it to the trash, and the notice window shows
// without taking the focus. The player lies over the whole window, sidebar and title bar included.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { By } from 'selenium-webdriver';
import { tempEnv, readLog, waitFor, sleep, startDriver, startAttached, answerDialog, makeSteamLibrary, cleanups, seedSettings, dataDir, openPage, animationsEnded, INVOKE, outDir } from './harness.mjs';

const GAME = { appId: 4343, name: 'Clip Racer' };
const hasFfmpeg = spawnSync('ffmpeg', ['-version']).status === 0;

function startGame(lib, exe) {
  const file = path.join(lib.installs[GAME.appId].real, exe);
  fs.copyFileSync('/bin/sleep', file);
  fs.chmodSync(file, 0o755);
  return file;
}

const activeWindow = () => spawnSync('xdotool', ['getactivewindow']).stdout.toString().trim();
const visibleNamed = (name) =>
  spawnSync('xdotool', ['search', '--onlyvisible', '--name', name]).stdout.toString().split('\n').filter(Boolean);
const screenshot = (file) => spawnSync('import', ['-window', 'root', path.join(outDir, file)]);

test('a game is buffered, a clip saved, listed, played, sought and trashed', { skip: !hasFfmpeg && 'no ffmpeg' }, async () => {
  const { env, log } = tempEnv();
  seedSettings(env, { clips_enabled: '1', clips_seconds: '15', clips_fps: '30', clips_toasts: '1' });
  const lib = makeSteamLibrary(env.HOME, [GAME], 'native');
  const exe = `clip_racer_${process.pid}`;
  const file = startGame(lib, exe);
  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 30000, 'ready');
  const call = async (cmd, args = {}) => driver.executeAsyncScript(INVOKE, cmd, args);
  const focusBefore = activeWindow();

  const game = spawn(file, ['300'], { stdio: 'ignore' });
  cleanups.push(() => game.kill('SIGKILL'));
  await waitFor(async () => (await call('get_clips_state')).ok.status === 'recording', 30000, 'the buffer to record');
  const state = (await call('get_clips_state')).ok;
  assert.equal(state.game, GAME.name);
  // No Videos entry in this home's user-dirs.dirs: the XDG default, never a temporary folder.
  const folder = path.join(env.HOME, 'Videos', 'Quellarc Clips');
  assert.equal(state.folder, folder);
  assert.ok(state.encoder, JSON.stringify(state));

  // The "recording" notice: visible, and the focus stayed where it was.
  await waitFor(() => visibleNamed('^Quellarc Clips$').length === 1, 10000, 'the notice window');
  await sleep(600);
  screenshot('clips-notice.png');
  assert.equal(activeWindow(), focusBefore, 'the notice took the focus');
  const toast = (await call('get_clip_toast')).ok;
  assert.equal(toast.kind, 'recording');
  assert.equal(toast.text, 'Alt + F8 speichert die letzten 15 s');
  await waitFor(() => visibleNamed('^Quellarc Clips$').length === 0, 6000, 'the notice to hide');

  await sleep(6000);
  const saved = await call('save_clip');
  assert.ok(saved.ok, JSON.stringify(saved));
  const clip = saved.ok;
  assert.match(path.basename(clip.filePath), /^Clip Racer \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.mp4$/);
  assert.equal(path.dirname(clip.filePath), folder);
  assert.ok(fs.existsSync(clip.filePath));
  assert.ok(clip.thumbPath && fs.existsSync(clip.thumbPath));
  assert.equal(clip.width, 1920);
  assert.equal(clip.height, 1080);
  assert.ok(clip.durationSeconds > 3, JSON.stringify(clip));

  // The clips page lists it; the player plays and seeks it from its file.
  await driver.findElement(By.xpath("//nav//button[normalize-space()='Clips']")).click();
  await waitFor(async () => (await driver.findElements(By.css('.clip-card'))).length === 1, 10000, 'the clip card');
  await sleep(500);
  screenshot('clips-page.png');
  await driver.findElement(By.css('.clip-card')).click();
  await waitFor(async () => driver.executeScript('const v = document.querySelector("video"); return !!v && v.readyState >= 3;'),
    15000, 'the video to load');
  await waitFor(async () => driver.executeScript('return document.querySelector("video").currentTime > 0.5;'), 10000, 'playback');
  const seeked = await driver.executeAsyncScript(`
    const done = arguments[0];
    const v = document.querySelector('video');
    v.pause();
    v.addEventListener('seeked', () => done(v.currentTime), { once: true });
    v.currentTime = 1.5;`);
  assert.ok(Math.abs(seeked - 1.5) < 0.2, `seeked to ${seeked}`);
  const duration = await driver.executeScript('return document.querySelector("video").duration;');
  assert.ok(Math.abs(duration - clip.durationSeconds) < 0.5, `duration ${duration}`);
  await sleep(300);
  screenshot('clips-player.png');

  // The pages' web process runs in the sandbox, where only the clip folders are readable: the same
  // video copied elsewhere does not load.
  const sandboxed = readLog(log).includes('Web-Inhalte laufen in der Sandbox (bubblewrap), lesbar: ');
  assert.ok(sandboxed || readLog(log).includes('Web-Inhalte laufen ohne Sandbox: '), 'the log tells the sandbox');
  const loads = (file) => driver.executeAsyncScript(`
    const [url, done] = arguments;
    const v = document.createElement('video');
    v.preload = 'auto';
    v.onloadedmetadata = () => done('geladen');
    v.onerror = () => done('Fehler ' + (v.error ? v.error.code : '?'));
    setTimeout(() => done('wartet'), 10000);
    v.src = url;`, pathToFileURL(file).href);
  const outside = path.join(env.HOME, 'Privat', 'Kopie.mp4');
  fs.mkdirSync(path.dirname(outside));
  fs.copyFileSync(clip.filePath, outside);
  assert.equal(await loads(clip.filePath), 'geladen');
  if (sandboxed) assert.equal(await loads(outside), 'Fehler 4');

  // Delete: to the trash, thumbnail gone, list empty.
  await driver.findElement(By.xpath("//button[normalize-space()='Löschen']")).click();
  await driver.findElement(By.xpath("//button[normalize-space()='In den Papierkorb']")).click();
  await waitFor(async () => (await driver.findElements(By.css('.clip-card'))).length === 0, 10000, 'the card to go');
  assert.ok(!fs.existsSync(clip.filePath));
  assert.ok(!fs.existsSync(clip.thumbPath));
  const trash = path.join(env.HOME, '.local/share/Trash/files', path.basename(clip.filePath));
  assert.ok(fs.existsSync(trash), `not in the trash: ${trash}`);

  game.kill('SIGKILL');
  await waitFor(async () => (await call('get_clips_state')).ok.status === 'waiting', 20000, 'the buffer to stop');
  await driver.close();
});

// After an install clips are off and no clips folder exists; switched on through the page, the
// first clip goes to the default folder, and it plays in this same run.
test('clips switched on in a fresh home: the first clip plays without a restart', { skip: !hasFfmpeg && 'no ffmpeg' }, async () => {
  const { env, log } = tempEnv();
  seedSettings(env, { clips_seconds: '15', clips_fps: '30', clips_toasts: '0' });
  const lib = makeSteamLibrary(env.HOME, [GAME], 'native');
  const file = startGame(lib, `clip_racer_${process.pid}_fresh`);
  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 30000, 'ready');
  const call = async (cmd, args = {}) => driver.executeAsyncScript(INVOKE, cmd, args);
  assert.equal((await call('get_clips_state')).ok.enabled, false);

  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 10000, 'the splash to go');
  await openPage(driver, 'Clips');
  // The switch shows once the page has the clips' state.
  const turnOn = By.xpath("//button[normalize-space()='Clips einschalten']");
  await waitFor(async () => (await driver.findElements(turnOn)).length === 1, 10000, 'the switch');
  await driver.findElement(turnOn).click();
  await waitFor(async () => (await call('get_clips_state')).ok.enabled, 10000, 'clips to be on');
  const game = spawn(file, ['300'], { stdio: 'ignore' });
  cleanups.push(() => game.kill('SIGKILL'));
  await waitFor(async () => (await call('get_clips_state')).ok.status === 'recording', 30000, 'the buffer to record');
  await sleep(6000);
  await driver.findElement(By.xpath("//button[normalize-space()='Jetzt speichern']")).click();
  await waitFor(async () => (await driver.findElements(By.css('.clip-card'))).length === 1, 30000, 'the clip card');

  await driver.findElement(By.css('.clip-card')).click();
  await waitFor(async () => driver.executeScript('const v = document.querySelector("video"); return !!v && v.readyState >= 3;'),
    15000, 'the video to load');
  const t0 = await driver.executeScript('return document.querySelector("video").currentTime;');
  await waitFor(async () => (await driver.executeScript('return document.querySelector("video").currentTime;')) > t0 + 0.5,
    10000, 'playback to advance');
  await sleep(300);
  screenshot('clips-fresh-player.png');
  // The log names the clips folder as readable only because it exists; the default folder, made
  // at the start, needs no new sandbox. Without the sandbox the log says why, and all is readable.
  assert.match(readLog(log), /lesbar: .*Quellarc Clips|Web-Inhalte laufen ohne Sandbox: /);
  assert.ok(!readLog(log).includes('in einer neuen Sandbox'), 'the page moved for the default folder');
  game.kill('SIGKILL');
  await driver.close();
});

// A folder made after the start is not readable by the pages' sandboxed player in this run: the
// player says so instead of showing a broken video, and after a restart the clip plays.
test('a clip in a folder newer than the start plays after the next start', { skip: !hasFfmpeg && 'no ffmpeg' }, async (t) => {
  const { env, log } = tempEnv();
  let driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 30000, 'ready');
  if (!readLog(log).includes('Web-Inhalte laufen in der Sandbox (bubblewrap), lesbar: ')) {
    await driver.close();
    t.skip('the web processes run without a sandbox here, so every folder is readable');
    return;
  }

  const file = path.join(env.HOME, 'Gewählt', 'Racer 1.mp4');
  fs.mkdirSync(path.dirname(file));
  const made = spawnSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=30', '-t', '4',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', file]);
  assert.equal(made.status, 0, made.stderr.toString());
  const add = spawnSync('python3', ['-c', `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO clips (file_path, game_name, created_at, duration_seconds, size_bytes, width, height) VALUES (?, 'Racer', strftime('%s'), 4, 1000, 320, 240)", (sys.argv[2],))
db.commit()`, path.join(dataDir(env), 'orrelin.db'), file]);
  assert.equal(add.status, 0, add.stderr.toString());

  const openClip = async () => {
    await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 10000, 'the splash to go');
    await openPage(driver, 'Clips');
    await waitFor(async () => (await driver.findElements(By.css('.clip-card'))).length === 1, 10000, 'the clip card');
    await driver.findElement(By.css('.clip-card')).click();
    await waitFor(async () => (await driver.findElements(By.css('.clip-player'))).length === 1, 10000, 'the player');
  };
  await openClip();
  const note = await driver.findElement(By.css('.clip-player')).getText();
  assert.match(note, /erst nach dem nächsten Start von Quellarc abspielen/);
  assert.equal((await driver.findElements(By.css('.clip-player video'))).length, 0, 'no broken video');
  await sleep(500);
  screenshot('clips-plays-after-restart.png');
  await driver.close();

  driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => readLog(log).split('Dashboard für die Anzeige freigeben').length === 3, 30000, 'ready again');
  await openClip();
  await waitFor(async () => driver.executeScript('const v = document.querySelector(".clip-player video"); return !!v && v.readyState >= 3 && v.currentTime > 0.5;'),
    15000, 'the clip to play after the restart');
  await driver.close();
});

// The program's WebKit web processes (its process group).
const webProcesses = (pid) => spawnSync('ps', ['-o', 'comm=', '-g', String(pid)]).stdout.toString()
  .split('\n').filter((name) => name.startsWith('WebKitWebProces')).length;

// The clip open in the player plays: enough data, and its time advances. Returns the file played.
async function playsInPlayer(driver) {
  const VIDEO = 'document.querySelector(".clip-player video")';
  await waitFor(async () => driver.executeScript(`const v = ${VIDEO}; return !!v && v.readyState >= 3;`), 15000, 'the video to load');
  const t0 = await driver.executeScript(`return ${VIDEO}.currentTime;`);
  await waitFor(async () => (await driver.executeScript(`return ${VIDEO}.currentTime;`)) > t0 + 0.5, 10000, 'playback to advance');
  return decodeURIComponent(new URL(await driver.executeScript(`return ${VIDEO}.src;`)).pathname);
}

// A folder chosen while the program runs: the window's page moves into a web context whose sandbox
// reads it, on the Clips page, and a clip saved there plays in this run, as does the clip before.
// WebDriver attaches to the running program, so a second session reaches the page after the move.
test('a clips folder chosen while the program runs plays in that run, and the folder before too', { skip: !hasFfmpeg && 'no ffmpeg' }, async (t) => {
  const { env, log } = tempEnv();
  seedSettings(env, { clips_enabled: '1', clips_seconds: '15', clips_fps: '30', clips_toasts: '0' });
  const lib = makeSteamLibrary(env.HOME, [GAME], 'native');
  const file = startGame(lib, `clip_racer_${process.pid}_chosen`);
  const chosen = path.join(env.HOME, 'Aufnahmen', 'Neu gewählt');
  fs.mkdirSync(chosen, { recursive: true });
  const { program, session } = await startAttached(env);
  let driver = await session();
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 30000, 'ready');
  if (!readLog(log).includes('Web-Inhalte laufen in der Sandbox (bubblewrap), lesbar: ')) {
    t.skip('the web processes run without a sandbox here: every folder is readable and no page moves');
    return;
  }
  let call = async (cmd, args = {}) => driver.executeAsyncScript(INVOKE, cmd, args);

  const game = spawn(file, ['300'], { stdio: 'ignore' });
  cleanups.push(() => game.kill('SIGKILL'));
  await waitFor(async () => (await call('get_clips_state')).ok.status === 'recording', 30000, 'the buffer to record');
  await sleep(6000);
  const before = (await call('save_clip')).ok;
  assert.equal(path.dirname(before.filePath), path.join(env.HOME, 'Videos', 'Quellarc Clips'));

  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 10000, 'the splash to go');
  await openPage(driver, 'Clips');
  const processesBefore = webProcesses(program.pid);
  const [playing] = (await call('get_tracking_status')).ok.activeGames;
  assert.equal(playing?.name, GAME.name);
  await driver.findElement(By.xpath("//button[normalize-space()='Ändern']")).click();
  await answerDialog('Ordner für Clips wählen', chosen, { folder: true });
  const chosenAt = Date.now();
  await waitFor(() => /Seite \d+ ms nach der Ordnerwahl wieder geladen/.test(readLog(log)), 20000, 'the page in its new context');
  assert.match(readLog(log), /in einer neuen Sandbox \(bubblewrap\), lesbar: .*Quellarc Clips.*Neu gewählt/);

  // The first session cannot follow the page; a new one finds it on the Clips page, unasked.
  await driver.quit().catch(() => {});
  driver = await session();
  call = async (cmd, args = {}) => driver.executeAsyncScript(INVOKE, cmd, args);
  await waitFor(async () => driver.executeScript(
    "return document.querySelector('.page-area')?.dataset.page === 'clips' && !!document.querySelector('.clips-folder');"),
  15000, 'the Clips page');
  const shownAfterMs = Date.now() - chosenAt;
  assert.equal(await driver.findElement(By.css('.clips-folder')).getText(), chosen);
  assert.equal((await call('get_clips_state')).ok.folder, chosen);
  // Nothing outside the pages started again: the running session goes on as it was.
  const [still] = (await call('get_tracking_status')).ok.activeGames;
  assert.deepEqual([still.sessionId, still.startedAt], [playing.sessionId, playing.startedAt]);
  assert.equal((await call('get_clips_state')).ok.status, 'recording');
  // The old page's web process ended with its view.
  await waitFor(() => webProcesses(program.pid) === processesBefore, 10000, 'the old web process to end');

  const after = (await call('save_clip')).ok;
  assert.equal(path.dirname(after.filePath), chosen);
  await waitFor(async () => (await driver.findElements(By.css('.clip-card'))).length === 2, 30000, 'both clip cards');
  const played = [];
  for (const index of [0, 1]) {
    await (await driver.findElements(By.css('.clip-card')))[index].click();
    played.push(await playsInPlayer(driver));
    if (index === 0) {
      await sleep(300);
      screenshot('clips-chosen-folder-player.png');
    }
    await driver.findElement(By.xpath("//div[contains(@class,'clip-player')]//button[normalize-space()='Schließen']")).click();
    await waitFor(async () => (await driver.findElements(By.css('.clip-player'))).length === 0, 5000, 'the player to close');
  }
  assert.deepEqual(played.sort(), [before.filePath, after.filePath].sort());
  console.log(`folder chosen → Clips page shown in a new session: ${shownAfterMs} ms; `
    + `${readLog(log).match(/Seite (\d+) ms nach der Ordnerwahl/)[1]} ms to the page loaded; `
    + `web processes ${processesBefore} before, ${webProcesses(program.pid)} after`);
  game.kill('SIGKILL');
  assert.equal(program.exitCode, null, 'the program still runs');
});

// The home folder as the clips folder: WebKit keeps it out of the sandbox, in every run. The log
// says so, and the player says that this folder's clips do not play in the window.
test('a clips folder the sandbox refuses: the player says so beside "Im Ordner zeigen"', async (t) => {
  const { env, log } = tempEnv();
  seedSettings(env, { clips_enabled: '1', clips_dir: env.HOME });
  const ready = async () => {
    const driver = await startDriver(env);
    await driver.get('orrelin://localhost/index.html');
    await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 30000, 'ready');
    return driver;
  };
  const refusedInThisRun = () => {
    assert.ok(readLog(log).includes(`Die Sandbox nimmt diese Ordner nicht auf, ihre Clips spielen nicht im Fenster: ${env.HOME}`),
      readLog(log));
    const readable = readLog(log).match(/lesbar: ([^\n]*)/)[1].split(', ');
    assert.ok(!readable.includes(env.HOME), `the refused folder is listed as readable: ${readable}`);
  };
  // The first start creates the database; the clip comes before the second.
  let driver = await ready();
  if (!readLog(log).includes('Web-Inhalte laufen in der Sandbox (bubblewrap), lesbar: ')) {
    await driver.close();
    t.skip('the web processes run without a sandbox here, so no folder is refused');
    return;
  }
  refusedInThisRun();
  await driver.close();
  await sleep(1500);
  seedClip(env, env.HOME);
  fs.writeFileSync(log, '');
  driver = await ready();
  refusedInThisRun();
  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 10000, 'the splash to go');
  await openPage(driver, 'Clips');
  await waitFor(async () => (await driver.findElements(By.css('.clip-card'))).length === 1, 10000, 'the clip card');
  await driver.findElement(By.css('.clip-card')).click();
  // Its text shows once the player has faded in.
  await waitFor(async () => /Clips aus diesem Ordner lassen sich im Fenster nicht abspielen/.test(
    await driver.findElement(By.css('.clip-player')).getText()), 5000, 'the note in the player');
  assert.equal((await driver.findElements(By.css('.clip-player video'))).length, 0, 'no broken video');
  assert.equal((await driver.findElements(By.xpath("//div[contains(@class,'clip-player')]//button[normalize-space()='Im Ordner zeigen']"))).length, 1);
  await sleep(300);
  screenshot('clips-refused-folder.png');
  await driver.close();
});

// A saved clip as its row in the database, with the video file it names.
function seedClip(env, folder) {
  fs.mkdirSync(folder, { recursive: true });
  const video = path.join(folder, 'Clip Racer 2026-01-02 20-15-00.mp4');
  fs.writeFileSync(video, 'not decoded here');
  const thumb = path.join(folder, 'Clip Racer 2026-01-02 20-15-00.jpg');
  const made = spawnSync('convert', ['-size', '640x360', 'gradient:#c0392b-#2c3e50', thumb]);
  assert.equal(made.status, 0, made.stderr.toString());
  const script = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO clips (file_path, thumb_path, game_name, created_at, duration_seconds, size_bytes, width, height) VALUES (?, ?, 'Clip Racer', 1767384900, 29.5, 31457280, 1920, 1080)", (sys.argv[2], sys.argv[3]))
db.commit()`;
  const r = spawnSync('python3', ['-c', script, path.join(dataDir(env), 'orrelin.db'), video, thumb]);
  assert.equal(r.status, 0, r.stderr.toString());
}

// The layer (the nearest of the given selectors) on top at the centre of each element's box, or
// at a point inside it; else the element found there.
const TOP_AT = `
  const [points, layers] = arguments;
  return points.map(([selector, dx, dy]) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    const x = dx == null ? r.left + r.width / 2 : r.left + dx, y = dy == null ? r.top + r.height / 2 : r.top + dy;
    const el = document.elementFromPoint(x, y);
    const layer = el && el.closest(layers);
    return [selector, layer ? layer.className : el ? el.tagName + '.' + el.getAttribute('class') : 'nothing'];
  });`;

test('the clip player lies over the sidebar and the title bar; its confirmation in front of it', async () => {
  const { env, log } = tempEnv();
  const ready = async () => {
    const driver = await startDriver(env);
    await driver.get('orrelin://localhost/index.html');
    await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 30000, 'ready');
    await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 10000, 'the splash to go');
    return driver;
  };
  // The first start creates the database.
  let driver = await ready();
  await driver.close();
  await sleep(1500);
  seedClip(env, path.join(env.HOME, 'Videos', 'Quellarc Clips'));
  fs.writeFileSync(log, '');
  driver = await ready();

  await openPage(driver, 'Clips');
  await waitFor(async () => (await driver.findElements(By.css('.clip-card'))).length === 1, 10000, 'the clip card');
  await driver.findElement(By.css('.clip-card')).click();
  await waitFor(async () => (await driver.findElements(By.css('.clip-player'))).length === 1, 5000, 'the player');
  await animationsEnded(driver);
  const backdrop = 'clip-player-backdrop';
  assert.deepEqual(await driver.executeScript(TOP_AT, [['aside.sidebar'], ['nav.nav-home'], ['header.titlebar', 20], ['button[aria-label="Schließen"]']],
    `.${backdrop}`), [
    ['aside.sidebar', backdrop], ['nav.nav-home', backdrop], ['header.titlebar', backdrop], ['button[aria-label="Schließen"]', backdrop],
  ]);
  // The video's left edge and the start of the info line belong to the player, not to the sidebar.
  assert.deepEqual(await driver.executeScript(TOP_AT, [['.clip-video', 12, null], ['.clip-player-title', 4, null]], '.clip-player'), [
    ['.clip-video', 'clip-player'], ['.clip-player-title', 'clip-player'],
  ]);
  screenshot('clips-player-over-shell.png');

  await driver.findElement(By.xpath("//button[normalize-space()='Löschen']")).click();
  await waitFor(async () => (await driver.findElements(By.css('.modal'))).length === 1, 5000, 'the confirmation');
  await animationsEnded(driver);
  assert.deepEqual(await driver.executeScript(TOP_AT, [['.modal'], ['.modal .btn-danger']], `.modal, .${backdrop}`),
    [['.modal', 'modal'], ['.modal .btn-danger', 'modal']]);
  await driver.close();
});
