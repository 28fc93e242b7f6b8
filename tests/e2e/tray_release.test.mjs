// The main window left hidden gives up its page (its web process ends) and loads it again when
// shown: the page works, a stored choice is kept and the splash does not come back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { cleanups, outDir, tempEnv, readLog, count, visibleWindows, waitFor, start, startDriver, sleep,
  INVOKE } from './harness.mjs';

// The orrelin whose HOME is `home`, and the web processes below it.
function programPid(home) {
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() !== 'orrelin') continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) return Number(pid);
    } catch {}
  }
  return null;
}
function webProcesses(pid) {
  const r = spawnSync('bash', ['-c', `d() { echo $1; for c in $(pgrep -P $1); do d $c; done; }; d ${pid}`]);
  return r.stdout.toString().split('\n').filter(Boolean)
    .filter((p) => { try { return fs.readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces'); } catch { return false; } })
    .length;
}

// The window alone, wherever the window manager puts it when it comes back.
function screenshot(name) {
  const file = path.join(outDir, name);
  const [id] = visibleWindows();
  spawnSync('import', ['-window', id ?? 'root', file]);
  return file;
}
// Share of pixels that differ noticeably between two screenshots.
function differingPixels(a, b) {
  const r = spawnSync('compare', ['-metric', 'AE', '-fuzz', '8%', a, b, 'null:']);
  const size = spawnSync('identify', ['-format', '%w %h', a]).stdout.toString().split(' ').map(Number);
  return Number.parseFloat(r.stderr.toString()) / (size[0] * size[1]);
}

test('hidden in the tray, the main window gives up its page and comes back with its choices', async () => {
  const { env, log } = tempEnv();
  env.ORRELIN_VIEW_RELEASE_MS = '1500';
  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 20000, 'complete');
  await waitFor(async () => (await driver.findElements(By.css('[data-testid="splash"]'))).length === 0, 10000, 'the splash to go');
  const pid = programPid(env.HOME);
  assert.ok(pid, 'the program runs');
  // The driver loses its session with the page, and with it the means to end the program.
  cleanups.push(() => { try { process.kill(pid, 'SIGKILL'); } catch {} });
  const open = webProcesses(pid);
  assert.ok(open >= 1, 'a web process draws the window');

  // A stored choice: the collapsed sidebar.
  await driver.findElement(By.css('button[aria-label="Seitenleiste einklappen"]')).click();
  await waitFor(async () => (await driver.findElements(By.css('aside.sidebar.is-collapsed'))).length === 1, 5000, 'the sidebar to collapse');

  spawnSync('xdotool', ['mousemove', '0', '0']);  // no tooltip in either picture
  await sleep(1000);
  const before = screenshot('tray-release-before.png');

  // Hidden and shown again in time: nothing is given up.
  await driver.executeAsyncScript(INVOKE, '__window', { action: 'hide' });
  await sleep(500);
  await driver.executeAsyncScript(INVOKE, '__window', { action: 'show' });
  await sleep(1500);
  assert.equal(count(readLog(log), 'Webseite freigegeben'), 0);

  await driver.executeAsyncScript(INVOKE, '__window', { action: 'hide' });
  await waitFor(() => visibleWindows().length === 0, 5000, 'the window to hide');
  await waitFor(() => readLog(log).includes('Fenster main im Hintergrund: Webseite freigegeben'), 10000, 'the release');
  await waitFor(() => webProcesses(pid) === open - 1, 5000, 'the web process to end');
  assert.doesNotMatch(readLog(log), /Webprozess des Fensters main beendet/, 'not logged as a crash');

  // A second start shows the window again; the page loads anew. WebDriver ends its session when
  // the page's process goes, so from here the screen tells: the same drawing as before the hide
  // (the collapsed sidebar, no splash).
  const shown = Date.now();
  const second = start([], env);
  assert.equal(await second.exited, 0);
  const handedOver = Date.now() - shown;
  await waitFor(() => visibleWindows().length === 1, 5000, 'the window to show again');
  let differing = null;
  await waitFor(() => {
    differing = differingPixels(before, screenshot('tray-release-reshown.png'));
    return differing < 0.01;
  }, 10000, 'the page drawn as before the hide').catch((e) => {
    throw new Error(`${e.message} (${(differing * 100).toFixed(2)} % of the pixels differ)`);
  });
  const ms = Date.now() - shown;
  await waitFor(() => webProcesses(pid) === open, 5000, 'a web process again');
  assert.equal(count(readLog(log), 'Quellarc 0.1.0 startet'), 1);
  assert.doesNotMatch(readLog(log), /ERROR/);
  process.kill(pid, 'SIGTERM');
  await waitFor(() => !fs.existsSync(`/proc/${pid}`) || programPid(env.HOME) === null, 10000, 'the program to end');
  console.log(`second start handed over after ${handedOver} ms; page drawn as before after ${ms} ms`);
});
