// One run of bench/clips_folder_move: the real program with `changes` clips folders chosen on the
// Clips page one after the other (0 for the run without), each answered in the folder dialog.
// Prints one line per change and the memory at the end. Usage:
// node bench/clips_folder_move.mjs DATABASE CHANGES
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
process.env.ORRELIN_ROOT ??= root;
const require = createRequire(path.join(root, 'tests/e2e/package.json'));
const { By } = require('selenium-webdriver');
const { answerDialog, cleanups, openPage, sleep, startAttached, waitFor } = await import(path.join(root, 'tests/e2e/driver.mjs'));

const [database, changesArg] = process.argv.slice(2);
const changes = Number(changesArg || 0);
const base = fs.mkdtempSync(path.join(os.tmpdir(), 'orrelin-folderbench-'));
const home = path.join(base, 'home');
const data = path.join(home, '.local/share/app.orrelin.tracker');
fs.mkdirSync(data, { recursive: true });
fs.mkdirSync(path.join(base, 'run'), { mode: 0o700 });
fs.copyFileSync(database, path.join(data, 'orrelin.db'));
spawnSync('python3', ['-c', `import sqlite3,sys
db = sqlite3.connect(sys.argv[1])
for k, v in (("online_metadata", "0"), ("clips_enabled", "1"), ("clips_toasts", "0")):
    db.execute("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", (k, v))
db.commit()`, path.join(data, 'orrelin.db')]);
const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: path.join(base, 'run'), XDG_CONFIG_HOME: path.join(base, 'config'),
              XDG_CACHE_HOME: path.join(base, 'cache'), TMPDIR: base, NO_AT_BRIDGE: '1' };
delete env.XDG_DATA_HOME;
const log = path.join(data, 'logs/orrelin.log');
const readLog = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');

const group = (pid) => spawnSync('ps', ['-o', 'pid=,comm=', '-g', String(pid)]).stdout.toString().trim().split('\n')
  .map((line) => line.trim().split(/\s+/, 2)).filter(([p]) => p);
const pssMiB = (pid) => group(pid).reduce((sum, [p]) => {
  try {
    return sum + Number(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]);
  } catch {
    return sum;
  }
}, 0) / 1024;
const webProcesses = (pid) => group(pid).filter(([, name]) => name.startsWith('WebKitWebProces')).length;

try {
  const started = Date.now();
  const { program, session } = await startAttached(env);
  let driver = await session();
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => readLog().includes('Start ✓ Dashboard für die Anzeige freigeben'), 60000, 'ready');
  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 10000, 'the splash');
  await openPage(driver, 'Clips');
  await sleep(3000);
  const before = { pss: pssMiB(program.pid), web: webProcesses(program.pid) };
  for (let i = 1; i <= changes; i++) {
    const folder = path.join(home, `Ordner ${i}`);
    fs.mkdirSync(folder);
    await driver.findElement(By.xpath("//button[normalize-space()='Ändern']")).click();
    await answerDialog('Ordner für Clips wählen', folder, { folder: true });
    const chosen = Date.now();
    await waitFor(() => (readLog().match(/Seite \d+ ms nach der Ordnerwahl wieder geladen/g) ?? []).length === i, 30000, 'the page');
    const loaded = Number([...readLog().matchAll(/Seite (\d+) ms nach der Ordnerwahl/g)][i - 1][1]);
    await driver.quit().catch(() => {});
    driver = await session();
    await waitFor(async () => driver.executeScript("return document.querySelector('.page-area')?.dataset.page === 'clips'"), 20000, 'the Clips page');
    console.log(`change ${i}: page loaded ${loaded} ms after the choice; Clips page in a new session ${Date.now() - chosen} ms after the dialog closed; web processes ${webProcesses(program.pid)}`);
    await sleep(2000);
  }
  // Both runs are measured at the same age.
  const settleUntil = started + 60000;
  while (Date.now() < settleUntil) await sleep(500);
  console.log(`${changes} changes: PSS ${before.pss.toFixed(0)} MiB with ${before.web} web process(es) before, `
    + `${pssMiB(program.pid).toFixed(0)} MiB with ${webProcesses(program.pid)} at ${((Date.now() - started) / 1000).toFixed(0)} s`);
} finally {
  for (const c of cleanups.reverse()) await c();
  fs.rmSync(base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
