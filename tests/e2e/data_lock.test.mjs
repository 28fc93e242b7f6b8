// Two starts on one data folder whose runtime folders differ (so the socket lock cannot see the
// first): the second hands over and ends without opening the database; the first keeps tracking
// alone, and a pause there holds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { sleep, cleanups, tempEnv, readLog, count, waitFor, start, startDriver, makeSteamLibrary,
  INVOKE } from './harness.mjs';

// A copy of sleep as the game's executable, running for the whole test.
function runGame(home, dir, exe) {
  const file = path.join(home, '.steam/root/steamapps/common', dir, exe);
  fs.copyFileSync('/bin/sleep', file);
  fs.chmodSync(file, 0o755);
  const game = spawn(file, ['600'], { stdio: 'ignore' });
  cleanups.push(() => game.kill('SIGKILL'));
}

function sessionRows(db) {
  const r = spawnSync('sqlite3', ['-readonly', '-json', db,
    'SELECT id, status, started_at, ended_at, last_seen_at, duration_seconds FROM sessions ORDER BY id']);
  assert.equal(r.status, 0, r.stderr.toString());
  const text = r.stdout.toString().trim();
  return text ? JSON.parse(text) : [];
}

test('a second start on the same data folder never tracks; a pause in the first holds', async () => {
  const { env, log } = tempEnv();
  const base = path.dirname(env.HOME);
  const db = path.join(env.HOME, '.local/share/app.orrelin.tracker/orrelin.db');
  makeSteamLibrary(env.HOME, [{ appId: 620, name: 'Portal 2' }]);
  runGame(env.HOME, 'Portal2', 'portal2');

  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 30000, 'ready');
  await waitFor(() => sessionRows(db).some((s) => s.status === 'active'), 10000, 'the first to track the game');

  // Each way the socket lock fails to meet the first program.
  const ownRuntime = path.join(base, 'run-second');
  fs.mkdirSync(ownRuntime, { mode: 0o700 });
  const otherTmp = path.join(base, 'tmp-second');
  fs.mkdirSync(otherTmp);
  const longRuntime = path.join(base, 'r'.repeat(120));
  fs.mkdirSync(longRuntime, { mode: 0o700 });
  const noRuntime = { ...env, TMPDIR: otherTmp };
  delete noRuntime.XDG_RUNTIME_DIR;
  const seconds = [
    ['its own runtime folder', { ...env, XDG_RUNTIME_DIR: ownRuntime }],
    ['no runtime folder and another temp folder', noRuntime],
    ['a runtime path too long for a socket', { ...env, XDG_RUNTIME_DIR: longRuntime }],
  ];
  for (const [what, secondEnv] of seconds) {
    const second = start(['--autostart'], secondEnv);
    const code = await Promise.race([second.exited, sleep(10000).then(() => 'still running')]);
    assert.equal(code, 0, `${what}: ${second.output}`);
    assert.match(second.output, /Quellarc läuft bereits mit diesem Datenordner – das laufende Fenster wird angezeigt/,
      what);
  }
  const text = readLog(log);
  assert.equal(count(text, 'Quellarc 0.1.0 startet'), 1, 'no second program ran');
  assert.equal(count(text, 'Start ▶ Datenbank öffnen'), 1, 'only the first opened the database');
  assert.equal(count(text, 'INFO  Quellarc läuft bereits mit diesem Datenordner'), seconds.length);

  const call = async (cmd, args) => driver.executeAsyncScript(INVOKE, cmd, args);
  const paused = await call('set_tracking_paused', { paused: true });
  assert.ok(!('error' in paused), JSON.stringify(paused));
  await waitFor(() => sessionRows(db).every((s) => s.status !== 'active'), 10000, 'the pause to end the session');
  // A session this short is dropped when it ends; either way nothing may change it afterwards.
  const ended = sessionRows(db);
  await sleep(7000);  // more than two polls of any tracker
  assert.deepEqual(sessionRows(db), ended, 'nobody writes the paused session on');
  const status = await call('get_tracking_status', {});
  assert.equal(status.ok.state, 'paused', JSON.stringify(status));

  await driver.close();
});
