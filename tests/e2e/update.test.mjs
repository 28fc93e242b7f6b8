// The self-update in the real program against a loopback HTTPS server with a test authority and
// a minisign key made here: the sidebar notice, the settings' update card in each state, the
// dialog, a refused signature, the install screen during a slow download, and the installer (a
// recording script) started with exactly the expected arguments after the program's orderly
// shutdown, which ends it with code 0. Then a start without release hosts: no update request,
// the card and the privacy page say updates are not set up, and Discord without an application
// id is off.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { INVOKE, binary, cleanups, openPage, outDir, readLog, sleep, startDriver, tempEnv, visibleWindows, waitFor } from './harness.mjs';

const sh = (cmd, cwd) => {
  const r = spawnSync('bash', ['-c', cmd], { cwd });
  assert.equal(r.status, 0, `${cmd}\n${r.stderr}`);
  return r.stdout.toString();
};
const quote = (s) => `'${s.replace(/'/g, `'\\''`)}'`;

function makeTls(dir) {
  sh(`openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=e2e-authority \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign -keyout ca.key -out ca.pem 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > ext
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr 2>/dev/null
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext -out server.pem 2>/dev/null`, dir);
  return { ca: path.join(dir, 'ca.pem'), key: fs.readFileSync(path.join(dir, 'server.key')), cert: fs.readFileSync(path.join(dir, 'server.pem')) };
}

function makeKeys(dir) {
  sh('minisign -G -W -p release.pub -s release.key >/dev/null', dir);
  return { secret: path.join(dir, 'release.key'), pubBase64: fs.readFileSync(path.join(dir, 'release.pub')).toString('base64') };
}

const sign = (keys, file) => {
  sh(`minisign -S -s ${quote(keys.secret)} -m ${quote(file)} -x ${quote(file)}.minisig >/dev/null`);
  return fs.readFileSync(`${file}.minisig`).toString('base64');
};

// Serves the manifest and the installer; the installer trickles out in 64 KiB pieces.
function startServer(tls, routes) {
  const server = https.createServer({ key: tls.key, cert: tls.cert }, async (req, res) => {
    const route = routes[req.url];
    if (route?.delayMs) await sleep(route.delayMs);
    if (!route) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': route.type, 'Content-Length': route.body.length });
    for (let at = 0; at < route.body.length; at += 65536) {
      if (!res.write(route.body.subarray(at, at + 65536))) await new Promise((r) => res.once('drain', r));
      if (route.pauseMs) await sleep(route.pauseMs);
    }
    res.end();
  });
  cleanups.push(() => new Promise((r) => server.close(r)));
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

const shot = async (name) => {
  await sleep(900);
  spawnSync('import', ['-window', 'root', path.join(outDir, name)]);
};
const lines = (file) => fs.readFileSync(file, 'utf8').split('\n').slice(0, -1);

// The program's window alone, with `element` scrolled into its middle first.
const windowShot = async (driver, name, element) => {
  if (element) await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", element);
  await sleep(900);
  spawnSync('import', ['-window', visibleWindows()[0], path.join(outDir, name)]);
};

const openSettings = async (driver, section) => {
  await driver.findElement(By.css('button[aria-label="Einstellungen"]')).click();
  const item = By.xpath(`//nav[@aria-label='Einstellungsbereiche']//button[.//span[normalize-space()='${section}']]`);
  await waitFor(async () => (await driver.findElements(item)).length === 1, 5000, 'the settings page');
  await driver.findElement(item).click();
  await waitFor(async () => (await driver.executeScript(
    "return document.querySelector('[aria-current=page] .settings-nav-label')?.textContent")) === section, 5000, section);
};

// The settings block titled `title`, and its text.
const block = (driver, title) => driver.findElement(By.xpath(`//section[.//h2[normalize-space()='${title}']]`));
const blockText = async (driver, title) => (await block(driver, title).catch(() => null))?.getAttribute('textContent') ?? '';

test('without release hosts nothing is asked and the pages say so; Discord without an id is off', async () => {
  const { env, log } = tempEnv();
  for (const name of ['ORRELIN_UPDATE_ENDPOINTS', 'ORRELIN_UPDATE_PUBKEY', 'ORRELIN_UPDATE_CA_FILE', 'ORRELIN_DISCORD_APP_ID'])
    delete env[name];
  const started = Date.now();
  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => visibleWindows().length === 1, 15000, 'the window');
  await waitFor(() => /Start ✓ .*(Dashboard mit Daten gezeichnet|ohne Rückmeldung)/.test(readLog(log)), 60000, 'the view-ready signal');
  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 10000, 'the splash to go');

  // "Jetzt prüfen" through the command: the status says not set up, without an error.
  const checked = await driver.executeAsyncScript(INVOKE, 'check_for_update', {});
  assert.equal(checked.ok?.configured, false, JSON.stringify(checked));
  assert.equal(checked.ok.lastError, null);
  assert.equal(checked.ok.lastCheckedAt, null);

  await openSettings(driver, 'Über Quellarc');
  const card = () => blockText(driver, 'Updates');
  await waitFor(async () => (await card()).includes('Updates sind in diesem Build nicht eingerichtet.'), 5000, 'the card not set up');
  assert.equal((await driver.findElements(By.css('.set-section [role=alert]'))).length, 0);
  assert.equal(await driver.findElement(By.xpath("//button[normalize-space()='Jetzt prüfen']")).isEnabled(), false);
  await windowShot(driver, 'update-card-not-set-up-1280x820.png', await block(driver, 'Updates'));

  await openSettings(driver, 'Integrationen');
  const discord = () => blockText(driver, 'Discord Rich Presence');
  await waitFor(async () => (await discord()).includes('Einrichtung erforderlich'), 5000, 'the Discord card not set up');
  const rpc = await driver.findElement(By.css('input[role=switch][aria-label="Discord Rich Presence"]'));
  assert.equal(await rpc.isSelected(), false, 'the switch is drawn off');
  assert.equal(await rpc.isEnabled(), false);
  assert.doesNotMatch(await discord(), /Verbindung|Spielzeit anzeigen|Apps anzeigen/);
  assert.match(await discord(), /Datenschutz/);
  await windowShot(driver, 'discord-card-no-app-id-1280x820.png', await block(driver, 'Discord Rich Presence'));

  await openPage(driver, 'Datenschutz');
  const row = (service) => driver.executeScript(
    `return document.querySelector('[data-service="${service}"] [role=cell]:last-child')?.textContent ?? ''`);
  await waitFor(async () => (await row('Quellarc Website')) === 'AusUpdates sind in diesem Build nicht eingerichtet.', 5000, 'the update row');
  await waitFor(async () => (await row('Discord')) === 'AusDiscord ist in diesem Build nicht eingerichtet.', 5000, 'the Discord row');
  await windowShot(driver, 'privacy-not-set-up-1280x820.png',
    await driver.findElement(By.css('[data-service="Discord"]')));

  // Past the automatic check's 20 s, still nothing was asked and nothing failed.
  await sleep(Math.max(0, started + 26000 - Date.now()));
  assert.doesNotMatch(readLog(log), /Update-Prüfung|Update fehlgeschlagen|Update verfügbar/);
  await driver.close();
});

test('update from notice to installer: refused signature first, then the real one', async () => {
  const { env, log } = tempEnv();
  const work = path.join(env.HOME, '..', 'update');
  fs.mkdirSync(work);
  const tls = makeTls(work);
  const keys = makeKeys(work);

  // The "installer" records how it was started; 2.5 MB of padding make the download visible.
  const record = path.join(work, 'installer-argv');
  const installer = path.join(work, 'setup');
  fs.writeFileSync(installer, `#!/bin/sh\nfor a in "$0" "$@"; do printf '%s\\n' "$a"; done > ${quote(record)}\n#${'x'.repeat(2_621_440)}\n`);
  const signature = sign(keys, installer);
  const good = fs.readFileSync(installer);
  const bad = Buffer.from(good);
  bad[bad.length - 10] ^= 1;

  const routes = {};
  const port = await startServer(tls, routes);
  const url = (p) => `https://127.0.0.1:${port}${p}`;
  routes['/updates/latest.json'] = {
    type: 'application/json',
    body: Buffer.from(JSON.stringify({
      version: '0.2.0',
      notes: '- Schnellerer Start nach dem Anmelden\n- Die Timeline lädt ältere Tage nach\n* Steam-Bibliotheken auf weiteren Laufwerken\n• Kleinere Korrekturen',
      pub_date: '2025-03-01T12:00:00Z',
      platforms: { 'linux-x86_64-installer': { url: url('/releases/0.2.0/setup'), signature } },
    })),
  };
  routes['/releases/0.2.0/setup'] = { type: 'application/octet-stream', body: bad, pauseMs: 0 };

  // The program runs through a wrapper that records its arguments and exit code.
  const programArgs = path.join(work, 'program-argv');
  const exitCode = path.join(work, 'exit-code');
  const wrapper = path.join(work, 'orrelin-wrapper');
  fs.writeFileSync(wrapper, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a"; done > ${quote(programArgs)}\n`
    + `${quote(binary)} "$@"\necho $? > ${quote(exitCode)}\n`, { mode: 0o755 });

  Object.assign(env, {
    ORRELIN_UPDATE_ENDPOINTS: url('/updates/latest.json'),
    ORRELIN_UPDATE_PUBKEY: keys.pubBase64,
    ORRELIN_UPDATE_CA_FILE: tls.ca,
  });
  const driver = await startDriver(env, [], wrapper);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => visibleWindows().length === 1, 15000, 'the window');
  await waitFor(() => /Start ✓ .*(Dashboard mit Daten gezeichnet|ohne Rückmeldung)/.test(readLog(log)), 60000, 'the view-ready signal');
  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 10000, 'the splash to go');

  const checked = await driver.executeAsyncScript(INVOKE, 'check_for_update', {});
  assert.equal(checked.ok?.available?.version, '0.2.0', JSON.stringify(checked));
  assert.match(readLog(log), /INFO  Update verfügbar: 0\.2\.0/);

  const notice = By.css('button[aria-label="Update auf 0.2.0 verfügbar"]');
  await waitFor(async () => (await driver.findElements(notice)).length === 1, 5000, 'the sidebar notice');
  await shot('update-notice-1280x820.png');
  // Collapsed, only the icon remains, with its text as tooltip.
  await driver.findElement(By.css('button[aria-label="Seitenleiste einklappen"]')).click();
  await waitFor(async () => (await driver.findElement(notice).getAttribute('data-tip')) === 'Update auf 0.2.0 verfügbar',
    5000, 'the collapsed notice');
  await sleep(500);
  await driver.executeScript("arguments[0].dispatchEvent(new MouseEvent('mouseover', { bubbles: true }))",
    await driver.findElement(notice));
  await shot('update-notice-collapsed-1280x820.png');
  await driver.findElement(By.css('button[aria-label="Seitenleiste ausklappen"]')).click();
  await waitFor(async () => (await driver.findElement(notice).getAttribute('data-tip')) === null, 5000, 'the wide sidebar');

  // The settings' update card: available, then up to date, a failed check and a slow one.
  const manifest = routes['/updates/latest.json'];
  await openSettings(driver, 'Über Quellarc');
  const card = () => blockText(driver, 'Updates');
  await waitFor(async () => /Version 0\.2\.0 ist verfügbar\./.test(await card()), 5000, 'the card with the update');
  assert.match(await card(), /NeuQuellarc 0\.2\.0aktuell 0\.1\.0Schnellerer Start nach dem Anmelden.*Kleinere KorrekturenJetzt aktualisierenAlle Neuerungen/);
  await windowShot(driver, 'update-card-available-1280x820.png', await block(driver, 'Updates'));

  const checkNow = By.xpath("//button[normalize-space()='Jetzt prüfen']");
  routes['/updates/latest.json'] = { type: 'application/json', body: Buffer.from(JSON.stringify({
    version: '0.1.0', platforms: { 'linux-x86_64-installer': { url: url('/releases/0.2.0/setup'), signature } } })) };
  await driver.findElement(checkNow).click();
  await waitFor(async () => /Du hast die neueste Version \(0\.1\.0\)\. Zuletzt geprüft: /.test(await card()), 10000, 'the card up to date');
  await windowShot(driver, 'update-card-up-to-date-1280x820.png', await block(driver, 'Updates'));

  delete routes['/updates/latest.json'];
  await driver.findElement(checkNow).click();
  await waitFor(async () => /Der Update-Server ist gerade nicht erreichbar\. Bitte später erneut versuchen\./.test(await card()),
    10000, 'the card with the error');
  await windowShot(driver, 'update-card-error-1280x820.png', await block(driver, 'Updates'));

  routes['/updates/latest.json'] = { ...manifest, delayMs: 5000 };
  await driver.findElement(checkNow).click();
  await waitFor(async () => /Suche nach Updates …/.test(await card()), 5000, 'the card checking');
  assert.equal(await driver.findElement(checkNow).getAttribute('aria-busy'), 'true');
  await windowShot(driver, 'update-card-checking-1280x820.png', await block(driver, 'Updates'));
  await waitFor(async () => /Version 0\.2\.0 ist verfügbar\./.test(await card()), 15000, 'the update offered again');
  assert.doesNotMatch(await card(), /nicht erreichbar/);
  routes['/updates/latest.json'] = manifest;

  await driver.findElement(notice).click();
  await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 1, 5000, 'the dialog');
  await shot('update-dialog-1280x820.png');

  // A download that does not match its signature: the dialog comes back with the signature text.
  const updateNow = By.xpath("//*[@role='dialog']//button[normalize-space()='Jetzt aktualisieren']");
  await driver.findElement(updateNow).click();
  await waitFor(async () => (await driver.findElements(By.css('[role="dialog"] [role="alert"]'))).length === 1, 15000,
    'the refusal');
  assert.equal(await driver.findElement(By.css('[role="dialog"] [role="alert"]')).getAttribute('textContent'),
    'Das Update ist nicht korrekt signiert und wurde aus Sicherheitsgründen nicht installiert.');
  assert.ok(!fs.existsSync(record), 'nothing was run');
  assert.deepEqual(fs.readdirSync(env.TMPDIR).filter((n) => n.startsWith('quellarc-update-')), [], 'nothing left on disk');
  await shot('update-dialog-refused-1280x820.png');

  // The signed file, slowly: the install screen shows the download.
  routes['/releases/0.2.0/setup'] = { type: 'application/octet-stream', body: good, pauseMs: 250 };
  await driver.findElement(updateNow).click();
  await waitFor(async () => /von 2,5 MB/.test(await driver.findElement(By.css('.install-detail')).getAttribute('textContent').catch(() => '')),
    10000, 'the download progress');
  await shot('update-install-1280x820.png');
  // The card behind the install screen, while it downloads: everything locked.
  await driver.executeScript("document.querySelector('.install-screen').style.visibility = 'hidden'");
  assert.equal(await driver.findElement(checkNow).isEnabled(), false);
  assert.equal(await driver.findElement(By.xpath("//section//button[normalize-space()='Jetzt aktualisieren']")).isEnabled(), false);
  await windowShot(driver, 'update-card-installing-1280x820.png', await block(driver, 'Updates'));
  await driver.executeScript("document.querySelector('.install-screen').style.visibility = ''");

  // The installer starts after the orderly shutdown, and the program ends with code 0.
  await waitFor(() => fs.existsSync(exitCode), 60000, 'the program to end');
  assert.equal(fs.readFileSync(exitCode, 'utf8').trim(), '0');
  await waitFor(() => fs.existsSync(record), 10000, 'the installer to run');
  const argv = lines(record);
  const started = lines(programArgs);
  assert.match(argv[0], new RegExp(`^${env.TMPDIR}/quellarc-update-[A-Za-z0-9]{6}/Quellarc_0\\.2\\.0_x64-setup$`));
  assert.deepEqual(argv.slice(1), ['/S', '/UPDATE', '/R', '/ARGS', ...started]);
  assert.ok(started.includes('--automation'), started.join(' '));
  const text = readLog(log);
  const order = ['INFO  Lade Update 0.2.0 herunter', 'INFO  Update wird installiert, Quellarc beendet sich', 'INFO  Beendet']
    .map((line) => text.lastIndexOf(line));
  assert.ok(order.every((i) => i >= 0) && order[0] < order[1] && order[1] < order[2], text);
  assert.equal(text.split('INFO  Beendet').length - 1, 1, 'the shutdown routine ran once');
  assert.match(text, /WARN  Update fehlgeschlagen: update signature rejected: /);
  console.log(`# installer argv: ${JSON.stringify(argv.slice(1))}`);
});
