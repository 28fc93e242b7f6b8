// Shared helpers of the end-to-end tests: each start of the real orrelin gets its own HOME and
// runtime folder, so nothing touches the user's data and single instance is scoped to the test.
import { after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binary, cleanups, killGroup, root } from './driver.mjs';

export { INVOKE, animationsEnded, answerDialog, binary, cleanups, freePort, libraryHolds, openPage, root, sleep, startAttached, startDriver, waitFor } from './driver.mjs';
export const outDir = path.join(root, 'tests', 'e2e', 'out');
after(async () => { for (const c of cleanups.reverse()) await c(); });

export function tempEnv() {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'orrelin-e2e-'));
  const run = path.join(base, 'run');
  fs.mkdirSync(run, { mode: 0o700 });
  // The web process may still be writing its caches while it exits.
  cleanups.push(() => {
    try { fs.rmSync(base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }); } catch {}
  });
  const env = { ...process.env, HOME: path.join(base, 'home'), XDG_RUNTIME_DIR: run,
                XDG_CONFIG_HOME: path.join(base, 'config'), XDG_CACHE_HOME: path.join(base, 'cache'),
                TMPDIR: base, NO_AT_BRIDGE: '1' };
  delete env.XDG_DATA_HOME;
  fs.mkdirSync(env.HOME);
  const log = path.join(env.HOME, '.local/share/app.orrelin.tracker/logs/orrelin.log');
  // No start of a test reaches out: online game data is off and the store and CDN point at a
  // closed port here, unless a test switches it on against its own fake.
  seedSettings(env, { online_metadata: '0', metadata_store_url: OFFLINE_HOST, metadata_cdn_url: OFFLINE_HOST });
  return { env, log };
}

export const OFFLINE_HOST = 'https://127.0.0.1:9';
export const dataDir = (env) => path.join(env.HOME, '.local/share/app.orrelin.tracker');

// Stores settings in the database of `env`'s data folder, creating it when needed.
export function seedSettings(env, settings) {
  fs.mkdirSync(dataDir(env), { recursive: true });
  const script = `
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute('CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)')
for k, v in json.loads(sys.argv[2]).items():
    db.execute('INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)', (k, str(v)))
db.commit()`;
  const r = spawnSync('python3', ['-c', script, path.join(dataDir(env), 'orrelin.db'), JSON.stringify(settings)]);
  assert.equal(r.status, 0, r.stderr.toString());
}

export const readLog = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '');
export const count = (text, needle) => text.split(needle).length - 1;

export function visibleWindows() {
  const r = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Quellarc$']);
  return r.stdout.toString().split('\n').filter(Boolean);
}


export function start(args, env) {
  const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  child.output = '';
  child.stdout.on('data', (d) => { child.output += d; });
  child.stderr.on('data', (d) => { child.output += d; });
  child.exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  cleanups.push(() => killGroup(child));
  return child;
}

// Where Steam keeps its data under HOME, and the HOME its client sees (a Flatpak client sees its
// private home at the user's home path and writes paths that way).
export function steamLayout(home, layout = 'links') {
  const flatpakHome = path.join(home, '.var/app/com.valvesoftware.Steam');
  switch (layout) {
    case 'links': return { steam: path.join(home, '.steam', 'root'), clientHome: home, seenHome: home };
    case 'native': return { steam: path.join(home, '.local/share/Steam'), clientHome: home, seenHome: home };
    case 'flatpak': return { steam: path.join(flatpakHome, '.local/share/Steam'), clientHome: flatpakHome,
                             seenHome: home };
    default: throw new Error(`unknown Steam layout ${layout}`);
  }
}

// A Steam library under HOME with the given games ({appId, name}), installed. Returns the layout
// and each game's install folder on this system and as the client sees it.
export function makeSteamLibrary(home, games, layout = 'links') {
  const where = steamLayout(home, layout);
  const { steam } = where;
  const seenSteam = path.join(where.seenHome, path.relative(where.clientHome, steam));
  const apps = path.join(steam, 'steamapps');
  fs.mkdirSync(path.join(apps, 'common'), { recursive: true });
  const ids = games.map((g) => `\t\t\t"${g.appId}"\t\t"1000"`).join('\n');
  fs.writeFileSync(path.join(apps, 'libraryfolders.vdf'),
    `"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"${seenSteam}"\n\t\t"apps"\n\t\t{\n${ids}\n\t\t}\n\t}\n}\n`);
  const installs = {};
  for (const g of games) {
    const dir = g.name.replace(/[^A-Za-z0-9]/g, '');
    fs.mkdirSync(path.join(apps, 'common', dir), { recursive: true });
    fs.writeFileSync(path.join(apps, `appmanifest_${g.appId}.acf`),
      `"AppState"\n{\n\t"appid"\t\t"${g.appId}"\n\t"name"\t\t"${g.name}"\n\t"installdir"\t\t"${dir}"\n`
      + `\t"StateFlags"\t\t"4"\n\t"SizeOnDisk"\t\t"1000"\n}\n`);
    installs[g.appId] = { real: path.join(apps, 'common', dir), seen: path.join(seenSteam, 'steamapps/common', dir) };
  }
  return { ...where, installs };
}

// Records the names of the events the page receives, in order.
export const RECORD_EVENTS = `
  window.__seenEvents = [];
  const deliver = window.__orrelinEvent;
  window.__orrelinEvent = (e) => { window.__seenEvents.push(e.event); if (deliver) deliver(e); };`;
