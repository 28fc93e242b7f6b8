// The real program on a home whose launcher files are broken: game folders of "/" and "/usr",
// a manifest that is a FIFO, a link to /dev/zero, a folder or 200 MB big. Start-up completes,
// nothing is recorded as played, and the memory stays small.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { tempEnv, readLog, waitFor, sleep, start, makeSteamLibrary, dataDir } from './harness.mjs';

const manifest = (id, installdir) =>
  `"AppState"\n{\n\t"appid"\t\t"${id}"\n\t"name"\t\t"Broken ${id}"\n\t"installdir"\t\t"${installdir}"\n}\n`;

function peakRssMiB(pid) {
  const line = fs.readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmHWM:'));
  return Number(line.split(/\s+/)[1]) / 1024;
}

function sessionCount(env) {
  const script = `
import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute('SELECT COUNT(*) FROM sessions').fetchone()[0])`;
  const r = spawnSync('python3', ['-c', script, path.join(dataDir(env), 'orrelin.db')]);
  assert.equal(r.status, 0, r.stderr.toString());
  return Number(r.stdout.toString().trim());
}

test('broken launcher files neither stop the start nor become a game', async () => {
  const { env, log } = tempEnv();
  const lib = makeSteamLibrary(env.HOME, [], 'native');
  const apps = path.join(lib.steam, 'steamapps');
  fs.writeFileSync(path.join(apps, 'appmanifest_5.acf'), manifest(5, '../../../../../../../../..'));
  fs.writeFileSync(path.join(apps, 'appmanifest_6.acf'), manifest(6, '/usr'));
  assert.equal(spawnSync('mkfifo', [path.join(apps, 'appmanifest_7.acf')]).status, 0);
  fs.symlinkSync('/dev/zero', path.join(apps, 'appmanifest_8.acf'));
  fs.mkdirSync(path.join(apps, 'appmanifest_9.acf'));
  fs.writeFileSync(path.join(apps, 'appmanifest_10.acf'), '');
  fs.truncateSync(path.join(apps, 'appmanifest_10.acf'), 200_000_000);
  const legendary = path.join(env.XDG_CONFIG_HOME, 'legendary');
  fs.mkdirSync(legendary, { recursive: true });
  fs.writeFileSync(path.join(legendary, 'installed.json'),
    JSON.stringify({ root: { app_name: 'root', title: 'Root', install_path: '/' } }));

  const started = Date.now();
  const program = start([], env);
  await waitFor(() => readLog(log).includes('Start ✓ Tracking bereitstellen'), 30000, 'tracking to start');
  const trackingAfter = Date.now() - started;
  await sleep(15000);  // five polls
  const peak = peakRssMiB(program.pid);

  const text = readLog(log);
  assert.match(text, /Manifest installed\.json \(root\) von Epic übersprungen: InstallLocation ist kein Spielordner \(\/\)/);
  assert.match(text, /Tracking-Status: \w+ – Keine installierten Spiele von Steam gefunden\./);
  assert.equal(sessionCount(env), 0);
  assert.ok(peak < 200, `peak RSS ${peak.toFixed(0)} MiB`);
  console.log(`tracking started after ${trackingAfter} ms; peak RSS ${peak.toFixed(0)} MiB`);

  program.kill('SIGTERM');
  assert.equal(await program.exited, 0);
});
