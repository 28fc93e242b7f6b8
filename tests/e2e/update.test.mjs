// The self-update in the real program against a loopback HTTPS server with a test authority and
// a minisign key made here: the sidebar notice, the dialog, a refused signature, the install
// screen during a slow download, and the installer (a recording script) started with exactly
// the expected arguments after the program's orderly shutdown, which ends it with code 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { INVOKE, binary, cleanups, outDir, readLog, sleep, startDriver, tempEnv, visibleWindows, waitFor } from './harness.mjs';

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

  await driver.findElement(notice).click();
  await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 1, 5000, 'the dialog');
  await shot('update-dialog-1280x820.png');

  // A download that does not match its signature: the dialog comes back with the signature text.
  const updateNow = By.xpath("//button[normalize-space()='Jetzt aktualisieren']");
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
