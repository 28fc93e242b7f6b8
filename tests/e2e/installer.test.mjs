// The installer package and the setup program, for real: install into a HOME with blanks, the
// entries against the Desktop Entry validator, the installer's exit codes, update mode with
// restart, the installed program up to "ready", the setup window with each of its pages, and the
// classic installer when there is no display. Every installer run happens in a PID namespace of
// its own, so its SIGTERM to running programs never reaches an orrelin outside the test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { root, outDir, sleep, waitFor, cleanups, seedSettings, OFFLINE_HOST, readLog, startDriver, INVOKE } from './harness.mjs';

const pkg = path.join(root, 'build', 'Quellarc_0.1.0_x64-setup');
const setupBin = path.join(root, 'build', 'quellarc_setup');
const READY = 'Start ✓ Dashboard für die Anzeige freigeben';
const isolate = ['--pid', '--fork', '--mount-proc', '--kill-child',
  ...(process.getuid() === 0 ? [] : ['--user', '--map-root-user'])];
const q = (s) => `'${String(s).replaceAll("'", "'\\''")}'`;

function machine() {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'quellarc-installer-'));
  cleanups.push(() => { try { fs.rmSync(base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }); } catch {} });
  const home = path.join(base, 'home with blanks');
  const run = path.join(base, 'run');
  fs.mkdirSync(home, { recursive: true });
  fs.mkdirSync(run, { mode: 0o700 });
  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: run, TMPDIR: base, NO_AT_BRIDGE: '1' };
  for (const k of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME']) delete env[k];
  seedSettings(env, { online_metadata: '0', metadata_store_url: OFFLINE_HOST, metadata_cdn_url: OFFLINE_HOST });
  const dir = path.join(home, 'Meine Spiele', 'Quellarc');
  const log = path.join(home, '.local/share/app.orrelin.tracker/logs/orrelin.log');
  return { base, home, run, env, dir, log,
    menu: path.join(home, '.local/share/applications/app.orrelin.tracker.desktop'),
    desktop: path.join(home, 'Desktop/app.orrelin.tracker.desktop'),
    record: path.join(home, '.config/Quellarc/install.json') };
}

// A shell inside a PID namespace of its own: commands go in, each answers with its output and
// exit code. Ending it ends every process started in it.
function namespaceShell(env) {
  const child = spawn('unshare', [...isolate, 'sh'], { env, stdio: ['pipe', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  cleanups.push(() => { if (child.exitCode === null) child.kill('SIGKILL'); });
  let n = 0;
  return {
    async run(command, ms = 60000) {
      const mark = `@@done${++n}`;
      const from = out.length;
      const errFrom = err.length;
      child.stdin.write(`${command} 2>&1 ; echo "${mark} $?"\n`);
      await waitFor(() => out.includes(mark, from), ms, command);
      const text = out.slice(from);
      const at = text.indexOf(mark);
      return { output: text.slice(0, at), code: Number(text.slice(at + mark.length + 1).split('\n')[0]), stderr: err.slice(errFrom) };
    },
    end() { child.kill('SIGKILL'); },
  };
}

// The libraries the installed program is made of, found apart from the build's own notices: the
// npm packages whose modules the page build put into the bundle, and the Debian source packages of
// the shared libraries the program links, with the JSON library that is compiled in whole.
function bundledLibraries(program) {
  const pages = JSON.parse(fs.readFileSync(path.join(root, 'ui/dist-notices/bundled-packages.json'), 'utf8'));
  const linked = [...spawnSync('readelf', ['-d', program]).stdout.toString().matchAll(/\(NEEDED\).*\[(.+)\]/g)].map((x) => x[1]);
  const found = new Map([...spawnSync('ldd', [program]).stdout.toString().matchAll(/^\s*(\S+) => (\/\S+)/gm)].map((x) => [x[1], x[2]]));
  const system = new Set(['nlohmann-json3']);
  for (const name of linked) {
    const file = fs.realpathSync(found.get(name));
    // A merged /usr: dpkg knows the file under the name its package shipped it with.
    const owner = spawnSync('dpkg-query', ['-S', file, file.replace(/^\/usr/, '')]).stdout.toString().split('\n')[0];
    const pkg = owner.split(': ')[0].split(':')[0];
    assert.ok(pkg, `the package of ${file}`);
    system.add(spawnSync('dpkg-query', ['-W', '-f=${source:Package}', pkg]).stdout.toString());
  }
  assert.ok(pages.includes('recharts') && pages.includes('html-to-image') && system.has('webkit2gtk'));
  return [...pages, ...system];
}

function validate(file) {
  const r = spawnSync('desktop-file-validate', [file]);
  return { status: r.status, output: r.stdout.toString() + r.stderr.toString() };
}

test('installs into a HOME with blanks, writes valid entries and a record, and the program reaches ready', async () => {
  const m = machine();
  const ns = namespaceShell(m.env);
  const installed = await ns.run(`${q(pkg)} /S ${q('/D=' + m.dir)}`);
  assert.equal(installed.code, 0, installed.output);
  assert.equal(installed.output, '');
  for (const f of ['orrelin', 'quellarc.svg', 'uninstall']) assert.ok(fs.existsSync(path.join(m.dir, f)), f);
  // A licence notice for every library the program and its pages are made of.
  for (const library of bundledLibraries(path.join(m.dir, 'orrelin'))) {
    const notice = path.join(m.dir, 'licenses', `${library}.txt`);
    assert.ok(fs.existsSync(notice) && fs.statSync(notice).size > 100, notice);
  }
  assert.deepEqual(fs.readdirSync(m.dir).filter((f) => f.startsWith('.')), []);
  for (const entry of [m.menu, m.desktop]) assert.deepEqual(validate(entry), { status: 0, output: '' }, entry);
  const text = fs.readFileSync(m.menu, 'utf8');
  assert.match(text, new RegExp(`^Exec="${m.dir}/orrelin"$`, 'm'));
  assert.match(text, new RegExp(`^Path=${m.dir}$`, 'm'));
  const record = JSON.parse(fs.readFileSync(m.record, 'utf8'));
  assert.equal(record.installDir, m.dir);
  assert.equal(record.displayVersion, '0.1.0');

  // Started the way the menu starts it.
  const launched = await ns.run(`gio launch ${q(m.menu)}`);
  assert.equal(launched.code, 0, launched.output);
  await waitFor(() => readLog(m.log).includes(READY), 60000, 'the installed program to reach ready');
  const running = await ns.run('cat /proc/[0-9]*/comm | grep -cx orrelin');
  assert.equal(running.output.trim(), '1');

  // Update mode: into the recorded folder (no /D=), the running program ends in order, then the
  // new one starts with the given arguments.
  fs.writeFileSync(path.join(m.dir, 'orrelin.old-marker'), 'x');
  const updated = await ns.run(`${q(pkg)} /S /UPDATE /R /ARGS --from-update ${q('zwei Wörter')}`);
  assert.equal(updated.code, 0, updated.output);
  assert.match(readLog(m.log), /Beendet/);
  let cmdline = '';
  await waitFor(async () => {
    const r = await ns.run('for p in /proc/[0-9]*; do [ "$(cat $p/comm 2>/dev/null)" = orrelin ] && tr "\\0" "\\n" < $p/cmdline; done');
    cmdline = r.output;
    return cmdline !== '';
  }, 20000, 'the restarted program');
  assert.equal(cmdline, `${m.dir}/orrelin\n--from-update\nzwei Wörter\n`);
  assert.ok(fs.existsSync(path.join(m.dir, 'orrelin.old-marker')), 'an update leaves foreign files alone');

  // Uninstalling removes what the installer wrote and nothing else.
  const removed = await ns.run(`${q(path.join(m.dir, 'uninstall'))} /S`);
  assert.equal(removed.code, 0, removed.output);
  assert.deepEqual(fs.readdirSync(m.dir), ['orrelin.old-marker']);
  for (const f of [m.menu, m.desktop, m.record]) assert.ok(!fs.existsSync(f), f);
  assert.ok(fs.existsSync(path.join(m.home, '.local/share/app.orrelin.tracker/orrelin.db')), 'the data stay');
  ns.end();
});

test('exit codes: damaged archive, unwritable target, second installer, a program that will not close', async () => {
  const m = machine();
  const ns = namespaceShell(m.env);
  const target = q('/D=' + m.dir);

  // One flipped byte anywhere: in the program (a text only its wizard reads), in the archive, in
  // the trailer's size field, in the stored hash.
  const damaged = path.join(m.base, 'damaged-setup');
  const good = fs.readFileSync(pkg);
  const inProgram = good.indexOf(Buffer.from('Verknüpfung auf dem Desktop'));
  assert.ok(inProgram > 0 && inProgram < good.length / 2);
  let r;
  for (const at of [inProgram, good.length - 4096, good.length - 40, good.length - 1]) {
    const bytes = Buffer.from(good);
    bytes[at] ^= 0x01;
    fs.writeFileSync(damaged, bytes, { mode: 0o755 });
    r = await ns.run(`${q(damaged)} /S ${target}`);
    assert.equal(r.code, 3, `byte ${at}: ${r.output}`);
    assert.equal(r.output, 'Quellarc-Setup: Das Installationsarchiv ist beschädigt.\n');
    assert.ok(!fs.existsSync(m.dir));
    assert.ok(!fs.existsSync(m.record));
  }

  fs.writeFileSync(path.join(m.base, 'a-file'), 'x');
  r = await ns.run(`${q(pkg)} /S ${q('/D=' + path.join(m.base, 'a-file', 'Quellarc'))}`);
  assert.equal(r.code, 4);
  assert.equal(r.output.split('\n').length, 2, r.output);
  assert.match(r.output, /^Quellarc-Setup: In den Ordner .* kann nicht geschrieben werden/);

  // A folder in the install record's place: the install lands all the same, with one warning.
  fs.mkdirSync(path.join(m.record, 'inside'), { recursive: true });
  r = await ns.run(`${q(pkg)} /S /UPDATE`);
  assert.equal(r.code, 0, r.output);
  assert.match(r.output, /^Quellarc-Setup: Warnung: Die Installation lässt sich nicht vermerken: [^\n]+\n$/);
  assert.ok(fs.existsSync(path.join(m.home, '.local/share/Quellarc/orrelin')));
  fs.rmSync(path.dirname(m.record), { recursive: true });

  const holder = spawn('flock', ['-o', path.join(m.run, 'quellarc-installer.lock'), 'sleep', '30'], { stdio: 'ignore' });
  cleanups.push(() => holder.kill());
  await sleep(300);
  r = await ns.run(`${q(pkg)} /S ${target}`);
  assert.equal(r.code, 2);
  assert.equal(r.output, 'Quellarc-Setup: Ein anderes Quellarc-Setup läuft gerade.\n');
  holder.kill();
  await sleep(200);

  // The target folder's orrelin that ignores SIGTERM (ignored signals stay so across exec), and
  // another copy of the program in a folder of its own, which is none of the installer's business.
  fs.mkdirSync(m.dir, { recursive: true });
  const stubborn = path.join(m.dir, 'orrelin');
  const elsewhere = path.join(m.base, 'build', 'orrelin');
  fs.mkdirSync(path.dirname(elsewhere));
  for (const f of [stubborn, elsewhere]) fs.copyFileSync('/bin/sleep', f);
  await ns.run(`(trap '' TERM; exec ${q(stubborn)} 600) >/dev/null 2>&1 &`);
  await ns.run(`${q(elsewhere)} 600 >/dev/null 2>&1 & echo $! > ${q(path.join(m.base, 'elsewhere.pid'))}`);
  const started = Date.now();
  r = await ns.run(`${q(pkg)} /S ${target}`);
  assert.equal(r.code, 2);
  assert.equal(r.output, 'Quellarc-Setup: Quellarc läuft noch und ließ sich nicht beenden.\n');
  assert.ok(Date.now() - started >= 9000, 'it waited for the program');
  assert.ok(fs.readFileSync(stubborn).equals(fs.readFileSync('/bin/sleep')), 'the old program stays');
  await ns.run(`pkill -KILL -xf ${q(stubborn + ' 600')}`);
  r = await ns.run(`${q(pkg)} /S ${target}`);
  assert.equal(r.code, 0, r.output);
  const other = fs.readFileSync(path.join(m.base, 'elsewhere.pid'), 'utf8').trim();
  assert.equal((await ns.run(`kill -0 ${other}`)).code, 0, 'the copy elsewhere still runs');

  r = await ns.run(`${q(pkg)} /X`);
  assert.equal(r.code, 1);
  assert.equal(r.output, 'Quellarc-Setup: unbekannter Schalter /X\n');
  ns.end();
});

// A data home and a desktop folder named in Latin-1, not UTF-8: the files land, the installer
// ends with 0 and says nothing, the record is JSON that names both entries, and the uninstaller
// finds them again.
test('folders whose names are no UTF-8 install, record and uninstall like any other', async () => {
  const m = machine();
  const ns = namespaceShell(m.env);
  const bytes = (...parts) => Buffer.concat(parts.map((p) => Buffer.from(p)));
  const dataHome = bytes(m.base, '/daten', [0xff]);
  const desktop = bytes(m.home, '/Schreibtisch', [0xfc]);
  fs.mkdirSync(path.join(m.home, '.config'), { recursive: true });
  fs.writeFileSync(path.join(m.home, '.config/user-dirs.dirs'), bytes('XDG_DESKTOP_DIR="$HOME/Schreibtisch', [0xfc], '"\n'));
  const withDataHome = `XDG_DATA_HOME="$(printf '%s/daten\\377' ${q(m.base)})"`;
  const dir = path.join(m.home, 'q');
  const installed = await ns.run(`${withDataHome} ${q(pkg)} /S ${q('/D=' + dir)}`);
  assert.equal(installed.code, 0, installed.output);
  assert.equal(installed.output, '');
  const menu = bytes(dataHome, '/applications/app.orrelin.tracker.desktop');
  const entry = bytes(desktop, '/app.orrelin.tracker.desktop');
  for (const file of [menu, entry]) assert.ok(fs.existsSync(file), file.toString('latin1'));
  assert.ok(fs.readFileSync(entry).equals(fs.readFileSync(menu)));
  const record = JSON.parse(fs.readFileSync(m.record, 'utf8'));
  assert.equal(record.installDir, dir);
  assert.match(record.menuEntry, /^file:\/\/\/.*\/daten%FF\/applications\/app\.orrelin\.tracker\.desktop$/);
  assert.match(record.desktopEntry, /^file:\/\/\/.*\/Schreibtisch%FC\/app\.orrelin\.tracker\.desktop$/);

  const removed = await ns.run(`${withDataHome} ${q(path.join(dir, 'uninstall'))} /S`);
  assert.equal(removed.code, 0, removed.output);
  for (const file of [menu, entry, bytes(m.record)]) assert.ok(!fs.existsSync(file), file.toString('latin1'));
  assert.ok(!fs.existsSync(dir));
  ns.end();
});

// The sizes of the icon a window gives the window manager (none: the desktop's generic one).
function windowIconSizes(id) {
  const out = spawnSync('xprop', ['-id', id, '_NET_WM_ICON'], { maxBuffer: 64 << 20 }).stdout.toString();
  return [...out.matchAll(/Icon \((\d+) x \1\)/g)].map((x) => Number(x[1]));
}

// The setup window from the X server: WebDriver's own screenshot can hang the session.
async function shot(driver, name) {
  fs.mkdirSync(outDir, { recursive: true });
  const id = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Quellarc Setup$']).stdout.toString().trim().split('\n')[0];
  spawnSync('import', ['-window', id || 'root', path.join(outDir, name)]);
}

async function visibleStep(driver) {
  return driver.executeScript(`return ['welcome','progress','done','error'].find((s) => !document.getElementById('step-' + s).hidden)`);
}

test('the setup window shows each page and installs through the carried installer', async () => {
  const m = machine();
  const wrapper = path.join(m.base, 'setup-isolated');
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec unshare ${isolate.join(' ')} ${q(setupBin)} "$@"\n`, { mode: 0o755 });
  let driver = await startDriver(m.env, [], wrapper);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(async () => (await visibleStep(driver)) === 'welcome', 10000, 'the welcome screen');
  const info = await driver.executeAsyncScript(INVOKE, 'setup_info', {});
  assert.equal(info.ok.dir, path.join(m.home, '.local/share/Quellarc'));
  assert.equal(info.ok.installedVersion, null);
  assert.equal(await driver.executeScript(`return document.getElementById('welcomeTitle').textContent`), 'Quellarc installieren');
  assert.match(await driver.executeScript(`return document.getElementById('space').textContent`), /^Benötigt ca\. 18 MB · frei auf dem Laufwerk /);
  // The fixed frameless window of 820 × 520.
  let id = '';
  await waitFor(() => {
    id = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Quellarc Setup$']).stdout.toString().trim().split('\n')[0];
    return id !== '';
  }, 5000, 'the setup window to show');
  const geometry = spawnSync('xdotool', ['getwindowgeometry', id]).stdout.toString();
  assert.match(geometry, /Geometry: 820x520/);
  await sleep(700);  // the screen's entry animation
  await shot(driver, 'setup-welcome.png');
  spawnSync('import', ['-window', id, path.join(outDir, 'setup-window.png')]);

  await driver.executeScript(`document.getElementById('install').click()`);
  await waitFor(async () => (await visibleStep(driver)) === 'progress', 2000, 'the progress screen');
  await sleep(700);
  await shot(driver, 'setup-progress.png');
  await waitFor(async () => (await visibleStep(driver)) === 'done', 20000, 'the done screen');
  await sleep(700);
  await shot(driver, 'setup-done.png');
  assert.ok(fs.existsSync(path.join(m.home, '.local/share/Quellarc/orrelin')));
  assert.deepEqual(validate(m.menu), { status: 0, output: '' });
  const launch = await driver.executeAsyncScript(INVOKE, 'launch', { dir: path.join(m.base, 'nowhere') });
  assert.equal(launch.error, 'Quellarc konnte nicht gestartet werden: No such file or directory (os error 2)');
  await driver.close();

  // Another version installed: the update variant.
  const record = JSON.parse(fs.readFileSync(m.record, 'utf8'));
  fs.writeFileSync(m.record, JSON.stringify({ ...record, displayVersion: '0.0.9' }));
  driver = await startDriver(m.env, [], wrapper);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(async () => (await visibleStep(driver)) === 'welcome', 10000, 'the welcome screen');
  assert.equal(await driver.executeScript(`return document.getElementById('welcomeTitle').textContent`), 'Quellarc aktualisieren');
  assert.equal(await driver.executeScript(`return document.getElementById('welcomeLead').textContent`),
    'Version 0.0.9 wird auf 0.1.0 aktualisiert. Deine Spielzeiten und Einstellungen bleiben erhalten.');
  assert.equal(await driver.executeScript(`return document.getElementById('install').textContent`), 'Aktualisieren');
  await sleep(700);
  await shot(driver, 'setup-update.png');
  await driver.close();
  fs.writeFileSync(m.record, JSON.stringify(record));

  // Started again: the repair variant; a second installer holding the lock makes it fail with
  // the "abgebrochen" text on the error screen.
  driver = await startDriver(m.env, [], wrapper);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(async () => (await visibleStep(driver)) === 'welcome', 10000, 'the welcome screen');
  assert.equal(await driver.executeScript(`return document.getElementById('welcomeTitle').textContent`), 'Quellarc reparieren');
  assert.equal(await driver.executeScript(`return document.getElementById('change').hidden`), true);
  await sleep(700);
  await shot(driver, 'setup-repair.png');
  const holder = spawn('flock', ['-o', path.join(m.run, 'quellarc-installer.lock'), 'sleep', '30'], { stdio: 'ignore' });
  cleanups.push(() => holder.kill());
  await sleep(300);
  await driver.executeScript(`document.getElementById('install').click()`);
  await waitFor(async () => (await visibleStep(driver)) === 'error', 20000, 'the error screen');
  assert.equal(await driver.executeScript(`return document.getElementById('errorText').textContent`),
    'Die Installation wurde abgebrochen. Läuft Quellarc noch? Dann bitte beenden und erneut versuchen.');
  await sleep(500);
  await shot(driver, 'setup-error.png');
  holder.kill();

  await driver.executeScript(`document.getElementById('retry').click()`);
  await waitFor(async () => (await visibleStep(driver)) === 'done', 20000, 'the retried install');
  await driver.close();

  // A folder the setup may not write to: back on the first screen with the message.
  fs.writeFileSync(path.join(m.base, 'a-file'), 'x');
  fs.rmSync(m.record);
  driver = await startDriver({ ...m.env, XDG_DATA_HOME: path.join(m.base, 'a-file', 'data') }, [], wrapper);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(async () => (await visibleStep(driver)) === 'welcome', 10000, 'the welcome screen');
  await driver.executeScript(`document.getElementById('install').click()`);
  await waitFor(async () => driver.executeScript(`return !document.getElementById('welcomeError').hidden`), 10000, 'the folder message');
  assert.equal(await visibleStep(driver), 'welcome');
  assert.equal(await driver.executeScript(`return document.getElementById('welcomeError').textContent`),
    'In diesen Ordner darf das Setup nicht schreiben. Wähle bitte einen Ordner in deinem Benutzerprofil, z. B. den vorgeschlagenen.');
  await sleep(700);
  await shot(driver, 'setup-folder-error.png');
  await driver.close();
});

test('the note that Quellarc runs follows a folder picked with "Ändern"', async () => {
  const m = machine();
  // A copy of the program runs from another folder, inside the setup's own PID namespace.
  const other = path.join(m.base, 'Spiele', 'Quellarc');
  fs.mkdirSync(other, { recursive: true });
  fs.copyFileSync('/bin/sleep', path.join(other, 'orrelin'));
  const inner = path.join(m.base, 'setup-beside-a-copy');
  fs.writeFileSync(inner, `#!/bin/sh\n${q(path.join(other, 'orrelin'))} 600 &\nexec ${q(setupBin)} "$@"\n`, { mode: 0o755 });
  const wrapper = path.join(m.base, 'setup-isolated');
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec unshare ${isolate.join(' ')} ${q(inner)} "$@"\n`, { mode: 0o755 });
  const driver = await startDriver(m.env, [], wrapper);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(async () => (await visibleStep(driver)) === 'welcome', 10000, 'the welcome screen');
  const noteHidden = () => driver.executeScript(`return document.getElementById('runningNote').hidden`);
  assert.equal(await noteHidden(), true, 'nothing runs from the proposed folder');
  // The folder dialog answers the other folder; every other command goes to the program.
  await driver.executeScript(`
    const ipc = window.webkit.messageHandlers.ipc;
    const post = ipc.postMessage.bind(ipc);
    ipc.postMessage = (m) => m.cmd === 'pick_folder' ? Promise.resolve(JSON.stringify(arguments[0])) : post(m);`, other);
  await driver.executeScript(`document.getElementById('change').click()`);
  await waitFor(async () => !(await noteHidden()), 5000, 'the note for the picked folder');
  assert.equal(await driver.executeScript(`return document.getElementById('dir').title`), other);
  await driver.close();
});

test('a plain start of the setup shows its window, and Escape on the first screen ends it with 0', async () => {
  const m = machine();
  const child = spawn('unshare', [...isolate, setupBin, '--unbekannt'], { env: m.env, stdio: 'ignore' });
  cleanups.push(() => { if (child.exitCode === null) child.kill('SIGKILL'); });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  let id = '';
  await waitFor(() => {
    id = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Quellarc Setup$']).stdout.toString().trim().split('\n')[0];
    return id !== '';
  }, 10000, 'the setup window');
  await sleep(800);
  assert.deepEqual(windowIconSizes(id).slice(0, 4), [16, 24, 32, 48], 'the product icon');
  assert.match(spawnSync('xprop', ['-id', id, 'WM_CLASS']).stdout.toString(),
    /WM_CLASS\(STRING\) = "app\.quellarc\.setup", "app\.quellarc\.setup"/, 'the setup program\'s identifier');
  spawnSync('xdotool', ['windowactivate', '--sync', id]);
  spawnSync('xdotool', ['key', 'Escape']);
  assert.equal(await exited, 0);
});

test('the installer without arguments shows its own wizard on a display', async () => {
  const m = machine();
  const ns = namespaceShell(m.env);
  await ns.run(`${q(pkg)} > ${q(path.join(m.base, 'wizard.out'))} 2>&1 & echo $! > ${q(path.join(m.base, 'wizard.pid'))}`);
  let id = '';
  await waitFor(() => {
    id = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Quellarc Setup$']).stdout.toString().trim().split('\n')[0];
    return id !== '';
  }, 10000, 'the wizard');
  await sleep(500);
  fs.mkdirSync(outDir, { recursive: true });
  spawnSync('import', ['-window', id, path.join(outDir, 'installer-wizard.png')]);
  assert.deepEqual(windowIconSizes(id).slice(0, 4), [16, 24, 32, 48], 'the product icon');
  // Enter in the folder field installs into the default folder.
  spawnSync('xdotool', ['windowactivate', '--sync', id]);
  spawnSync('xdotool', ['key', 'Return']);
  await waitFor(() => fs.existsSync(path.join(m.home, '.local/share/Quellarc/orrelin')), 20000, 'the wizard to install');
  await sleep(800);
  spawnSync('import', ['-window', id, path.join(outDir, 'installer-wizard-done.png')]);
  assert.deepEqual(validate(m.menu), { status: 0, output: '' });
  assert.deepEqual(validate(m.desktop), { status: 0, output: '' });
  ns.end();
});

test('without a display the setup runs the classic installer and removes its folder', async () => {
  const m = machine();
  const env = { ...m.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  // The classic installer asks on the terminal: two answers (default folder, desktop entry).
  const r = spawnSync('unshare', [...isolate, 'script', '-qec', q(setupBin), '/dev/null'],
    { env, input: '\nn\n', timeout: 60000 });
  assert.equal(r.status, 0, r.stdout.toString() + r.stderr.toString());
  const shown = r.stdout.toString();
  assert.match(shown, /Quellarc installieren/);
  assert.match(shown, /Quellarc ist installiert in/);
  assert.ok(fs.existsSync(path.join(m.home, '.local/share/Quellarc/orrelin')));
  assert.ok(!fs.existsSync(m.desktop));
  assert.deepEqual(fs.readdirSync(m.base).filter((f) => f.startsWith('Quellarc-Setup-')), []);
});
