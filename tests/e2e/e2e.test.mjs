// Drives the real orrelin. Each start gets its own HOME and runtime folder, so nothing touches
// the user's data and single instance is scoped to the test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { root, outDir, sleep, cleanups, tempEnv, readLog, count, visibleWindows, waitFor, start, startDriver,
  INVOKE } from './harness.mjs';

test('WebDriver session: hidden start, handshake, commands, second start', async () => {
  const { env, log } = tempEnv();
  const driver = await startDriver(env);

  await waitFor(() => readLog(log).includes('Quellarc 0.1.0 startet'), 10000, 'the start line');
  assert.deepEqual(visibleWindows(), [], 'the window starts hidden');

  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => visibleWindows().length === 1, 10000, 'window_ready to show the window');
  await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 20000, 'complete');
  // The desktop groups the window under the program's own identifier.
  assert.match(spawnSync('xprop', ['-id', visibleWindows()[0], 'WM_CLASS']).stdout.toString(),
    /WM_CLASS\(STRING\) = "app\.orrelin\.tracker", "app\.orrelin\.tracker"/);
  assert.equal(count(readLog(log), 'Fenster angezeigt'), 1);

  // window_ready again: no second show, no second line.
  await driver.executeAsyncScript(INVOKE, 'window_ready', { pageMs: 1 });
  assert.equal(count(readLog(log), 'Fenster angezeigt'), 1);

  const status = await driver.executeAsyncScript(INVOKE, 'get_startup_status', {});
  assert.equal(status.ok.state, 'complete');
  assert.equal(status.ok.attempt, 1);
  assert.equal(status.ok.version, '0.1.0');
  assert.equal(status.ok.plan.length, 12);

  const unknown = await driver.executeAsyncScript(INVOKE, 'foo', {});
  assert.deepEqual(unknown, { error: 'Command foo not found' });
  const badArgs = await driver.executeAsyncScript(INVOKE, 'startup_ui_ready', { timedOut: null });
  assert.equal(badArgs.error,
    'invalid args `timedOut` for command `startup_ui_ready`: invalid type: null, expected a boolean');
  const retry = await driver.executeAsyncScript(INVOKE, 'startup_retry', { inMemory: false });
  assert.deepEqual(retry, { error: 'Der Start läuft bereits oder ist abgeschlossen.' });

  // Program commands through the real host. This build's start-up does not build the shared
  // state yet, so the commands that need it say so; the others answer.
  const links = await driver.executeAsyncScript(INVOKE, 'get_app_links', {});
  // A build without the link options: no website, no community invitation.
  assert.deepEqual(links.ok, { websiteUrl: null, websiteLabel: 'Quellarc', communityUrl: null });
  const games = await driver.executeAsyncScript(INVOKE, 'get_games', {});
  assert.deepEqual(games, { ok: [] }, 'a fresh home has no games');
  const analytics = await driver.executeAsyncScript(INVOKE, 'get_analytics', { range: 'all' });
  assert.equal(analytics.ok.hasData, false, 'a fresh home has no sessions');
  assert.equal(analytics.ok.range.dayCount, 1);
  const future = await driver.executeAsyncScript(INVOKE, 'get_analytics', { range: 'custom', start: '2999-01-01', end: '2999-01-02' });
  assert.deepEqual(future, { error: 'Der Zeitraum liegt in der Zukunft.' });
  const logged = await driver.executeAsyncScript(INVOKE, 'log_frontend_error',
    { message: 'kaputt\r\n2099-01-01 00:00:00 INFO  gefälscht' });
  assert.deepEqual(logged, { ok: null });
  assert.equal(count(readLog(log), 'ERROR Oberfläche: kaputt\\r\\n2099-01-01 00:00:00 INFO  gefälscht\n'), 1);
  assert.equal(count(readLog(log), '\n2099-01-01'), 0, 'no forged line');
  const entry = path.join(env.XDG_CONFIG_HOME, 'autostart', 'orrelin.desktop');
  const on = await driver.executeAsyncScript(INVOKE, 'set_autostart', { enabled: true });
  assert.deepEqual(on, { ok: { enabled: true, pointsElsewhere: false } }, JSON.stringify(on));
  assert.ok(fs.readFileSync(entry, 'utf8').includes('--autostart'));
  assert.deepEqual(await driver.executeAsyncScript(INVOKE, 'get_autostart', {}), on);
  const off = await driver.executeAsyncScript(INVOKE, 'set_autostart', { enabled: false });
  assert.deepEqual(off, { ok: { enabled: false, pointsElsewhere: false } });
  assert.ok(!fs.existsSync(entry));
  assert.equal(count(readLog(log), 'Autostart eingeschaltet'), 1);
  const label = await driver.executeScript('return window.__ORRELIN_WINDOW__');
  assert.equal(label, 'main');

  // The policy header is in force: an inline script does not run, a file outside the asset
  // scope does not load.
  const policy = await driver.executeAsyncScript(`
    const done = arguments[0];
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.body.appendChild(s);
    const img = new Image();
    img.onload = () => done({inline: !!window.__inlineRan, asset: 'loaded'});
    img.onerror = () => done({inline: !!window.__inlineRan, asset: 'refused'});
    img.src = 'asset://localhost/' + encodeURIComponent('/usr/share/pixmaps/debian-logo.png');`);
  assert.deepEqual(policy, { inline: false, asset: 'refused' });

  // What the user sees (the screen, not WebKit's snapshot of the page).
  spawnSync('import', ['-window', 'root', path.join(outDir, 'main-window.png')]);

  // A second start hands over to this one: it ends with 0 and the hidden window comes back.
  await driver.executeAsyncScript(INVOKE, '__window', { action: 'hide' });
  await waitFor(() => visibleWindows().length === 0, 5000, 'the window to hide');
  const second = start(['--autostart'], env);
  assert.equal(await second.exited, 0);
  await waitFor(() => visibleWindows().length === 1, 5000, 'the first window to show again');
  assert.equal(count(readLog(log), 'Quellarc 0.1.0 startet'), 1, 'no second program ran');

  await driver.close();
});

test('--autostart with a tray host keeps the window hidden', async () => {
  const watcher = spawn(path.join(root, 'build', 'fake_sni_watcher'), [], { stdio: ['ignore', 'pipe', 'inherit'] });
  let watcherOut = '';
  watcher.stdout.on('data', (d) => { watcherOut += d; });
  cleanups.push(() => watcher.kill());
  await waitFor(() => watcherOut.includes('ready'), 5000, 'the fake panel');

  const { env, log } = tempEnv();
  const app = start(['--autostart'], env);
  await waitFor(() => readLog(log).includes('Start ▶ Dashboard für die Anzeige freigeben'), 10000,
    'the start-up run');
  await sleep(3000);  // past the watchdog's 2.5 s
  assert.deepEqual(visibleWindows(), []);
  const text = readLog(log);
  assert.match(text, /INFO  Per Autostart gestartet – Fenster bleibt im Infobereich/);
  assert.doesNotMatch(text, /Fenster angezeigt/);
  assert.match(watcherOut, /RegisterStatusNotifierItem/);
  app.kill('SIGTERM');
  assert.equal(await app.exited, 0);
  watcher.kill();
});

test('--autostart without a tray host shows the window; closing it ends the program', async () => {
  const { env, log } = tempEnv();
  const app = start(['--autostart'], env);
  await waitFor(() => visibleWindows().length === 1, 10000, 'the window');
  assert.match(readLog(log), /WARN  Tray-Symbol nicht verfügbar: kein StatusNotifier-Host/);
  spawnSync('import', ['-window', 'root', path.join(outDir, 'autostart-no-tray.png')]);

  // The window manager's close during the start-up ends the program. Asked for as a taskbar asks
  // (_NET_CLOSE_WINDOW), not with Alt+F4: openbox drops its key grabs while it reloads them after
  // a keyboard mapping change, and a key pressed meanwhile never becomes a close.
  const [id] = visibleWindows();
  const asked = spawnSync('wmctrl', ['-i', '-c', id]);
  assert.equal(asked.status, 0, asked.stderr.toString());
  const code = await Promise.race([app.exited, sleep(5000).then(() => 'still running')]);
  assert.equal(code, 0, app.output);
});

test('a plain start reaches ready; SIGTERM ends it through the shutdown routine', async () => {
  const { env, log } = tempEnv();
  const app = start([], env);
  await waitFor(() => readLog(log).includes('Start ▶ Dashboard für die Anzeige freigeben'), 20000,
    'the start-up run to reach ready');
  const text = readLog(log);
  for (const label of ['Datenbank öffnen', 'Datenbankintegrität prüfen', 'Spieldaten laden',
    'Gespeicherte Spielesitzungen laden', 'Vorherigen Trackingzustand wiederherstellen',
    'Aktive Prozesse prüfen', 'Tracking bereitstellen', 'Daten für das Dashboard vorbereiten']) {
    assert.match(text, new RegExp(`INFO  Start ✓ ${label} – `), label);
  }
  assert.doesNotMatch(text, /Start ✗/);
  assert.ok(fs.existsSync(path.join(env.HOME, '.local/share/app.orrelin.tracker/orrelin.db')));
  spawnSync('import', ['-window', 'root', path.join(outDir, 'started.png')]);

  app.kill('SIGTERM');
  assert.equal(await app.exited, 0, app.output);
  assert.match(readLog(log), /INFO  Beendet\n/);
});
