// PlayStation in the real program against a fake account service and web API over verified TLS,
// with the sign-in in a real (private, unlocked) keyring: connect with a pasted code on the
// accounts page, see the imported titles and play time in the library and on the dashboard,
// then disconnect with "delete data" and see them gone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { INVOKE, cleanups, outDir, readLog, seedSettings, openPage, sleep, startDriver, tempEnv, visibleWindows, waitFor } from './harness.mjs';
import { makeImage, makeTestCa } from './fake_store.mjs';

const NPSSO = 'e2eNpssoValue0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP';
const invoke = async (driver, cmd, args = {}) => {
  const r = await driver.executeAsyncScript(INVOKE, cmd, args);
  if (r.error) throw new Error(`${cmd}: ${r.error}`);
  return r.ok;
};
const shot = async (name) => {
  await sleep(1000);
  spawnSync('import', ['-window', 'root', path.join(outDir, name)]);
};

async function startFakePsn(images) {
  const ca = makeTestCa();
  const seen = [];
  const server = https.createServer({ cert: ca.cert, key: ca.key }, (req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      seen.push({ method: req.method, url: req.url, auth: req.headers.authorization, cookie: req.headers.cookie, body });
      const json = (value, status = 200) => { res.writeHead(status, { 'Content-Type': 'application/json' }); res.end(JSON.stringify(value)); };
      const url = new URL(req.url, 'https://x');
      if (url.pathname === '/account/api/authz/v3/oauth/authorize') {
        if (req.headers.cookie !== `npsso=${NPSSO}`) return json({ error: 'invalid_grant' }, 400);
        res.writeHead(302, { Location: 'e2e.scheme://redirect?code=e2ecode&cid=1' });
        return res.end();
      }
      if (url.pathname === '/account/api/authz/v3/oauth/token')
        return json({ access_token: 'e2e-access', refresh_token: 'e2e-refresh', expires_in: 3600, refresh_token_expires_in: 5184000 });
      if (!url.pathname.startsWith('/api/')) {
        const image = images.get(url.pathname);
        if (!image) { res.writeHead(404); return res.end(); }
        res.writeHead(200, { 'Content-Type': 'image/jpeg' });
        return res.end(image);
      }
      if (req.headers.authorization !== 'Bearer e2e-access') return json({ error: 'unauthorized' }, 401);
      const base = `https://127.0.0.1:${server.address().port}`;
      switch (url.pathname) {
        case '/api/userProfile/v1/internal/users/me/profiles': return json({ onlineId: 'E2E_Player' });
        case '/api/gamelist/v2/users/me/titles':
          return json({ titles: [
            { titleId: 'PPSA10001', name: 'Orbit Runners', category: 'ps5_native_game', playDuration: 'PT41H30M', playCount: 12,
              imageUrl: `${base}/covers/orbit.jpg`, lastPlayedDateTime: '2026-12-01T20:00:00Z' },
            { titleId: 'CUSA20002', name: 'Harbor Lights', category: 'ps4_game', playDuration: 'PT7H15M', playCount: 3,
              imageUrl: `${base}/covers/harbor.jpg`, lastPlayedDateTime: '2026-11-20T18:00:00Z' },
          ] });
        case '/api/trophy/v1/users/me/trophyTitles':
          return json({ trophyTitles: [{ npCommunicationId: 'NPWR1', trophyTitleName: 'Orbit Runners', trophyTitlePlatform: 'PS5',
            progress: 40, earnedTrophies: { bronze: 10 }, definedTrophies: { bronze: 30, gold: 2 } }], totalItemCount: 1 });
        case '/api/userProfile/v1/internal/users/me/basicPresences':
          return json({ basicPresence: { primaryPlatformInfo: { onlineStatus: 'offline', platform: 'PS5' } } });
        default: return json({ error: 'Not Found' }, 404);
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  cleanups.push(() => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }));
  return { base: `https://127.0.0.1:${server.address().port}`, caFile: ca.caFile, seen };
}

// An unlocked keyring of its own on the test's session bus.
async function startKeyring(env) {
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--replace', '--components=secrets', '--unlock'],
    { env: { ...env, XDG_DATA_HOME: path.join(env.HOME, '.local/share') }, stdio: ['pipe', 'ignore', 'ignore'] });
  keyring.stdin.end('e2e');
  cleanups.push(() => keyring.kill());
  await waitFor(() => spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/',
    'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets']).stdout.toString().includes('boolean true'),
  10000, 'the keyring');
}

test('connect PlayStation, see its titles and play time, disconnect with its data deleted', async () => {
  const { env, log } = tempEnv();
  const art = fs.mkdtempSync(path.join(os.tmpdir(), 'orrelin-psn-art-'));
  const images = new Map([
    ['/covers/orbit.jpg', makeImage(path.join(art, 'o.jpg'), '600x900', '#1d2b64', '#f8cdda', 'Orbit\nRunners')],
    ['/covers/harbor.jpg', makeImage(path.join(art, 'h.jpg'), '600x900', '#0f2027', '#2c5364', 'Harbor\nLights')],
  ]);
  fs.rmSync(art, { recursive: true, force: true });
  const psn = await startFakePsn(images);
  seedSettings(env, {
    psn_account_url: `${psn.base}/account/api/authz/v3/oauth`, psn_api_url: `${psn.base}/api`,
    psn_client_id: 'e2e-client', psn_client_credentials: 'ZTJlLWNsaWVudDplMmUtc2VjcmV0', psn_redirect_uri: 'e2e.scheme://redirect',
  });
  env.ORRELIN_CA_BUNDLE = psn.caFile;
  await startKeyring(env);

  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => visibleWindows().length === 1, 15000, 'the window');
  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 60000, 'the splash to go');
  const task = (await invoke(driver, 'get_startup_status')).background.find((b) => b.id === 'psn');
  assert.deepEqual([task.status, task.detail], ['skipped', 'Nicht verbunden']);

  // Connect on the accounts page.
  await openPage(driver, 'Konten');
  const card = async () => driver.findElement(By.css("article[aria-label='PlayStation']"));
  const cardText = async () => {
    const found = await driver.findElements(By.css("article[aria-label='PlayStation']"));
    return found.length ? found[0].getText() : '';
  };
  await waitFor(async () => (await cardText()).includes('Nicht verbunden'), 10000, 'the PlayStation card');
  await (await card()).findElement(By.xpath(".//button[normalize-space()='Konto verbinden']")).click();
  const dialog = await driver.findElement(By.css("[role='dialog']"));
  await dialog.findElement(By.css("input[type='checkbox']")).click();
  await dialog.findElement(By.css("input[aria-label='NPSSO-Code']")).sendKeys(`{"npsso":"${NPSSO}"}`);
  await shot('psn-connect-dialog.png');
  // In the smallest window the dialog's buttons stay in view; its body scrolls instead.
  const [win] = visibleWindows();
  spawnSync('xdotool', ['windowsize', '--sync', win, '1024', '660']);
  await waitFor(async () => (await driver.executeScript('return [innerWidth, innerHeight]')).join('x') === '1024x660', 5000, '1024×660');
  const buttonsInView = await driver.executeScript(
    "return [...document.querySelectorAll('[role=dialog] .modal-actions button')].every((b) => { const r = b.getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight; })");
  assert.ok(buttonsInView, 'the dialog buttons at 1024×660');
  await shot('psn-connect-dialog-1024x660.png');
  await dialog.findElement(By.xpath(".//button[normalize-space()='Verbinden']")).click();
  await waitFor(async () => (await driver.findElements(By.css("[role='dialog']"))).length === 0, 20000, 'the dialog to close');
  await waitFor(async () => (await invoke(driver, 'get_platforms')).psn.titleCount === 2, 30000, 'the first synchronisation');
  await waitFor(async () => (await cardText()).includes('E2E_Player'), 10000, 'the online id');
  await waitFor(async () => (await cardText()).includes('2 Spiele · 48 Std. 45 Min. importiert'), 10000, 'the imported time');
  await driver.executeScript("document.querySelector(\"article[aria-label='PlayStation']\").scrollIntoView({ block: 'center' });");
  await shot('psn-accounts-connected.png');
  const token = psn.seen.find((r) => r.url.endsWith('/token'));
  assert.equal(token.method, 'POST');
  assert.equal(token.auth, 'Basic ZTJlLWNsaWVudDplMmUtc2VjcmV0');
  // The sign-in lies in the keyring, not in the data folder or the log.
  const dataFiles = spawnSync('grep', ['-rl', 'e2e-refresh', path.join(env.HOME, '.local/share/app.orrelin.tracker')]).stdout.toString();
  assert.equal(dataFiles, '');
  for (const secret of ['e2e-refresh', 'e2e-access', NPSSO]) assert.ok(!readLog(log).includes(secret), secret);

  // The library lists both titles with their imported play time and covers.
  await openPage(driver, 'Meine Spiele');
  await waitFor(async () => (await driver.findElements(By.css(".gcard[data-tip='Orbit Runners']"))).length === 1, 10000, 'the library');
  await waitFor(async () => (await driver.findElements(By.css('.gcard img.cover-img.is-loaded'))).length === 2, 10000, 'two covers');
  await shot('psn-library.png');

  // The dashboard adds the imported time and shows PlayStation connected.
  await openPage(driver, 'Dashboard');
  await waitFor(async () => (await driver.findElement(By.css('main')).getText()).includes('48 Std. 45 Min. importierte Spielzeit von PlayStation'),
    10000, 'the imported time on the dashboard');
  await driver.executeScript(`[...document.querySelectorAll('main *')].find((e) => e.children.length === 0
    && e.textContent.includes('importierte Spielzeit von PlayStation'))?.scrollIntoView({ block: 'center' });`);
  await shot('psn-dashboard.png');

  // Disconnect and delete the data.
  await openPage(driver, 'Konten');
  await waitFor(async () => (await driver.findElements(By.css("article[aria-label='PlayStation']"))).length === 1, 10000, 'the card');
  await (await card()).findElement(By.xpath(".//button[normalize-space()='Trennen']")).click();
  await driver.findElement(By.xpath("//div[@role='dialog']//button[normalize-space()='Trennen und Daten löschen']")).click();
  await waitFor(async () => (await cardText()).includes('Konto verbinden'), 10000, 'the disconnected card');
  const status = (await invoke(driver, 'get_platforms')).psn;
  assert.deepEqual([status.connected, status.state, status.titleCount, status.importedSeconds], [false, 'disconnected', 0, 0]);
  await driver.executeScript("document.querySelector(\"article[aria-label='PlayStation']\").scrollIntoView({ block: 'center' });");
  await shot('psn-accounts-disconnected.png');
  await openPage(driver, 'Meine Spiele');
  await sleep(1000);
  assert.equal((await driver.findElements(By.css(".gcard[data-tip='Orbit Runners']"))).length, 0);
  await shot('psn-library-after.png');
  assert.ok(!fs.existsSync(path.join(env.HOME, '.local/share/app.orrelin.tracker/images/psn')));
  await driver.close();
});
