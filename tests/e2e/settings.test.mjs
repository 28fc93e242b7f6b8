// The settings, privacy, applications and accounts pages in the real program: every setting of
// the six sections changed in the window and read back after a restart, the privacy table
// following the switches, a tracked application added from a running program, measured, changed
// and removed, dialogs closed with Escape, the keyboard order, and screenshots of each section at
// 1280×820 and 1024×660 in tests/e2e/out/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { outDir, sleep, tempEnv, readLog, visibleWindows, waitFor, startDriver, makeSteamLibrary, cleanups, INVOKE,
  openPage, seedSettings } from './harness.mjs';

const GAMES = [{ appId: 9100, name: 'Ashen Meridian' }, { appId: 9101, name: 'Velvet Circuit' }];
const SECTIONS = ['Allgemein', 'Tracking', 'Integrationen', 'Gaming Tools', 'Daten & Datenschutz', 'Über Quellarc'];
const quiet = (fn) => () => fn().catch(() => false);

async function openProgram(env, log) {
  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => visibleWindows().length === 1, 15000, 'the window');
  await waitFor(() => /Start ✓ .*(Dashboard mit Daten gezeichnet|ohne Rückmeldung)/.test(readLog(log)), 60000, 'the view-ready signal');
  await waitFor(quiet(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0), 10000, 'the splash to go');
  const [win] = visibleWindows();
  const js = (script, ...args) => driver.executeScript(script, ...args);
  const call = async (cmd, args = {}) => {
    const r = await driver.executeAsyncScript(INVOKE, cmd, args);
    if ('error' in r) throw new Error(r.error);
    return r.ok;
  };
  const refusal = async (cmd, args) => (await driver.executeAsyncScript(INVOKE, cmd, args)).error;
  const shot = async (name) => {
    await sleep(1000); // WebKit paints a moment after the DOM settles
    spawnSync('import', ['-window', win, path.join(outDir, name)]);
  };
  const resize = async (w, h) => {
    spawnSync('xdotool', ['windowsize', '--sync', win, String(w), String(h)]);
    await waitFor(async () => (await js('return [innerWidth, innerHeight]')).join('x') === `${w}x${h}`, 5000, `${w}×${h}`);
    await sleep(300);
  };
  const section = async (label) => {
    await driver.findElement(By.xpath(`//nav[@aria-label='Einstellungsbereiche']//button[.//span[normalize-space()='${label}']]`)).click();
    await waitFor(quiet(async () => (await js(`return document.querySelector('[aria-current=page] .settings-nav-label')?.textContent`)) === label
      && (await driver.findElements(By.css('.settings-pane-fade'))).length === 1), 5000, `the section ${label}`);
    await sleep(250);
  };
  const toggle = (name) => driver.findElement(By.css(`input[role=switch][aria-label="${name}"]`));
  const checked = (name) => js(`return document.querySelector('input[role=switch][aria-label="${name}"]').checked`);
  // The switch is an input under its drawn track; click what the user clicks.
  const flip = async (name) => {
    // A section that was just opened may still be drawing in.
    await waitFor(() => js(`return !!document.querySelector('input[role=switch][aria-label="${name}"]')`), 5000, `the switch ${name}`);
    const before = await checked(name);
    await js(`document.querySelector('input[role=switch][aria-label="${name}"]').closest('label').click()`);
    await waitFor(async () => (await checked(name)) !== before, 5000, `the switch ${name} to change`);
    await sleep(200);
  };
  const button = (text) => driver.findElement(By.xpath(`//button[normalize-space()='${text}']`));
  const dialogs = () => driver.findElements(By.css('[role=dialog]'));
  return { driver, win, js, call, refusal, shot, resize, section, toggle, checked, flip, button, dialogs };
}

test('settings survive a restart, privacy follows the switches, tracked applications are measured', async () => {
  const { env, log } = tempEnv();
  // The switch starts as a user finds it; store and CDN stay pointed at the closed local port.
  seedSettings(env, { online_metadata: '1' });
  makeSteamLibrary(env.HOME, GAMES);
  let p = await openProgram(env, log);
  await p.resize(1280, 820);

  // ---- every section, seen and changed ------------------------------------------------------
  await openPage(p.driver, 'Einstellungen');
  await p.section('Allgemein');
  assert.equal(await p.checked('Mit dem System starten'), false);
  assert.equal(await p.checked('Im Infobereich weiterlaufen'), true);
  await p.flip('Mit dem System starten');
  await p.flip('Im Infobereich weiterlaufen');
  const autostartFile = path.join(env.XDG_CONFIG_HOME, 'autostart', 'orrelin.desktop');
  assert.ok(fs.existsSync(autostartFile), 'the autostart entry is written');

  await p.section('Tracking');
  assert.equal(await p.checked('Tracking aktiv'), true);
  await p.driver.findElement(By.css('[role=tablist][aria-label="Inaktivität erkennen"] [role=tab]:nth-child(3)')).click();
  await waitFor(async () => (await p.call('get_settings_info')).afkMinutes === 15, 5000, 'AFK 15 minutes');
  await p.flip('Tracking aktiv');
  await p.flip('Apps erfassen');
  await p.button('Neu einlesen').click();
  await waitFor(quiet(async () => (await p.driver.findElement(By.css('.settings-notice')).getText()) === '2 Spiele in 1 Bibliothek gefunden.'),
    10000, 'the rescan notice');

  await p.section('Daten & Datenschutz');
  assert.equal(await p.checked('Spieldaten online ergänzen'), true);

  // Privacy: the Steam row follows "Spieldaten online ergänzen".
  const steamRow = () => p.js(`return document.querySelector('[data-service="Steam"] .status-pill')?.textContent`);
  await openPage(p.driver, 'Datenschutz');
  await waitFor(quiet(async () => (await steamRow()) === 'Aktiv'), 5000, 'the Steam row on');
  // The update row follows the automatic update check, in a build that has release hosts.
  const updates = await p.call('get_update_status');
  await waitFor(quiet(async () => (await p.js(`return document.querySelector('[data-service="Quellarc Website"] .status-pill').textContent`))
    === (updates.configured && updates.autoCheck ? 'Aktiv' : 'Aus')), 5000, 'the update row');
  await p.shot('privacy-1280x820.png');
  await p.button('Zu Daten & Datenschutz').click();
  await waitFor(quiet(async () => (await p.js(`return document.querySelector('[aria-current=page] .settings-nav-label')?.textContent`)) === 'Daten & Datenschutz'),
    5000, 'the data section from the privacy page');
  await p.flip('Spieldaten online ergänzen');
  await openPage(p.driver, 'Datenschutz');
  await waitFor(quiet(async () => (await steamRow()) === 'Aus'), 5000, 'the Steam row off');

  // The reset confirmation names application times and closes with Escape.
  await openPage(p.driver, 'Einstellungen');
  await p.section('Daten & Datenschutz');
  const resetButton = await p.button('Löschen …');
  assert.equal(await resetButton.isEnabled(), false, 'nothing to delete yet');

  // Features this build lacks say so; their switches are locked. Discord without an
  // application id is locked too, and so is the update check without release hosts; clips
  // (ffmpeg is installed) and the crosshair are built.
  await p.section('Integrationen');
  assert.equal(await p.toggle('Discord Rich Presence').isEnabled(), false);
  await p.section('Gaming Tools');
  await waitFor(async () => (await p.driver.findElements(By.css('input[aria-label="Clips aufnehmen"]'))).length === 1,
    5000, 'the clips card');
  assert.equal(await p.toggle('Clips aufnehmen').isEnabled(), true);
  assert.equal(await p.checked('Clips aufnehmen'), false);
  assert.equal(await p.toggle('Crosshair Overlay').isEnabled(), true);
  await p.section('Über Quellarc');
  assert.equal(await p.toggle('Automatisch nach Updates suchen').isEnabled(), (await p.call('get_update_status')).configured);

  // ---- after a restart ----------------------------------------------------------------------
  await p.driver.close();
  await sleep(1500);
  // One finished game session from yesterday, so there is something to delete.
  const db = path.join(env.HOME, '.local/share/app.orrelin.tracker/orrelin.db');
  const row = spawnSync('python3', ['-c', `
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1]); start = int(time.time()) - 86400
db.execute("INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, status, source) VALUES ('steam', 9100, 'Ashen Meridian', ?, ?, ?, 3600, 'completed', 'live')", (start, start + 3600, start + 3600))
db.commit()`, db]);
  assert.equal(row.status, 0, row.stderr.toString());
  p = await openProgram(env, log);
  await p.resize(1280, 820);
  await openPage(p.driver, 'Einstellungen');
  // The section chosen last is remembered.
  assert.equal(await p.js(`return document.querySelector('[aria-current=page] .settings-nav-label').textContent`), 'Über Quellarc');
  await p.section('Allgemein');
  assert.equal(await p.checked('Mit dem System starten'), true);
  assert.equal(await p.checked('Im Infobereich weiterlaufen'), false);
  await p.section('Tracking');
  assert.equal(await p.checked('Tracking aktiv'), false);
  assert.equal(await p.js(`return document.querySelector('[aria-label="Inaktivität erkennen"] [aria-selected=true]').textContent`), '15 Min.');
  await waitFor(quiet(() => p.checked('Apps erfassen')), 5000, 'app tracking on after the restart');
  await p.section('Daten & Datenschutz');
  assert.equal(await p.checked('Spieldaten online ergänzen'), false);
  const stored = await p.call('get_settings_info');
  assert.deepEqual([stored.closeToTray, stored.trackingPaused, stored.afkMinutes, stored.onlineMetadata], [false, true, 15, false]);

  // Tracking on again, AFK off, for the measurement below.
  await p.section('Tracking');
  await p.flip('Tracking aktiv');
  await p.driver.findElement(By.css('[role=tablist][aria-label="Inaktivität erkennen"] [role=tab]:nth-child(1)')).click();
  await waitFor(async () => (await p.call('get_settings_info')).afkMinutes === 0, 5000, 'AFK off');

  // ---- screenshots of each section ----------------------------------------------------------
  for (const [w, h] of [[1280, 820], [1024, 660]]) {
    await p.resize(w, h);
    for (const label of SECTIONS) {
      await p.section(label);
      const id = await p.js('return document.querySelector(".settings-pane-fade").dataset.section');
      await p.shot(`settings-${id}-${w}x${h}.png`);
    }
  }
  await p.resize(1280, 820);

  // ---- keyboard -----------------------------------------------------------------------------
  // Tab walks the navigation in order, then into the pane; the focused control shows a ring.
  await p.section('Allgemein');
  const firstNav = await p.driver.findElement(By.css('.settings-nav-item'));
  await p.js('arguments[0].focus()', firstNav);
  const order = [];
  for (let i = 0; i < 8; i++) {
    await p.driver.actions().sendKeys(Key.TAB).perform();
    order.push(await p.js(`const a = document.activeElement;
      return (a.querySelector('.settings-nav-label')?.textContent ?? a.getAttribute('aria-label') ?? a.textContent).trim()`));
  }
  assert.deepEqual(order.slice(0, 5), SECTIONS.slice(1));
  assert.deepEqual(order.slice(5, 7), ['Mit dem System starten', 'Im Infobereich weiterlaufen']);
  // A switch draws its ring on the visible track, every other control on itself.
  const ring = await p.js(`const a = document.activeElement;
    const drawn = a.matches('input[role=switch]') ? a.nextElementSibling : a;
    return a.matches(':focus-visible') ? getComputedStyle(drawn).outlineStyle : 'none'`);
  assert.notEqual(ring, 'none', 'the focused control shows its ring');
  await p.js('arguments[0].focus()', firstNav);
  await p.driver.actions().sendKeys(Key.TAB, Key.TAB, Key.TAB, Key.TAB, Key.ENTER).perform();
  await waitFor(quiet(async () => (await p.js(`return document.querySelector('[aria-current=page] .settings-nav-label')?.textContent`)) === 'Daten & Datenschutz'),
    3000, 'Enter on a navigation button');

  // ---- tracked applications -----------------------------------------------------------------
  // A real program with a titled window, started under a name of its own.
  const bin = path.join(env.HOME, 'bin');
  fs.mkdirSync(bin, { recursive: true });
  const exe = path.join(bin, 'notizblock');
  fs.copyFileSync('/usr/bin/xmessage', exe);
  fs.chmodSync(exe, 0o755);
  const program = spawn(exe, ['-title', 'Einkaufsliste', 'Milch, Brot'], { env: { ...process.env, DISPLAY: process.env.DISPLAY }, stdio: 'ignore' });
  cleanups.push(() => { if (program.exitCode === null) program.kill(); });
  await waitFor(async () => (await p.call('get_app_candidates')).some((c) => c.exeName === 'notizblock.exe'), 10000, 'the program among the candidates');

  await openPage(p.driver, 'Apps');
  await waitFor(quiet(async () => (await p.driver.findElements(By.css('.apps-hero'))).length === 1), 10000, 'the applications page');
  await p.shot('apps-1280x820.png');
  await p.button('App hinzufügen').click();
  const candidateXpath = "//button[contains(@class,'app-candidate')][.//span[contains(., 'notizblock.exe · Einkaufsliste')]]";
  await waitFor(quiet(async () => (await p.driver.findElements(By.xpath(candidateXpath))).length === 1), 10000, 'the program in the dialog');
  const candidate = await p.driver.findElement(By.xpath(candidateXpath));
  // The program's refusal of a bad file name shows unchanged.
  const typed = await p.driver.findElement(By.css('[role=dialog] input[placeholder="z. B. notion.exe"]'));
  const nameInput = await p.driver.findElement(By.css('[role=dialog] input[placeholder="z. B. Notion"]'));
  await typed.sendKeys('notizblock');
  await nameInput.sendKeys('Notizen');
  await p.button('Hinzufügen').click();
  const expected = await p.refusal('add_tracked_app', { exeName: 'notizblock', name: 'Notizen', mode: 'focus' });
  assert.ok(expected, 'the program refuses the name without ".exe"');
  await waitFor(quiet(async () => (await p.driver.findElement(By.css('[role=dialog] [role=alert]')).getText()) === expected), 5000,
    'the refusal in the dialog');
  await p.shot('apps-add-refused-1280x820.png');
  await candidate.click();
  assert.equal(await typed.getAttribute('value'), 'notizblock.exe');
  assert.equal(await nameInput.getAttribute('value'), 'Notizblock');
  // Mode "Solange geöffnet", chosen by keyboard in the themed select.
  const modeSelect = await p.driver.findElement(By.css('[role=dialog] [role=combobox]'));
  await p.js('arguments[0].focus()', modeSelect);
  await p.driver.actions().sendKeys(Key.END).perform();
  await waitFor(quiet(async () => (await p.driver.findElements(By.css('[role=listbox]'))).length === 1), 3000, 'the mode list');
  await p.driver.actions().sendKeys(Key.ENTER).perform();
  await waitFor(async () => (await p.js('return arguments[0].textContent', modeSelect)).trim() === 'Solange geöffnet', 3000,
    'the mode');
  await p.shot('apps-add-1280x820.png');
  await p.button('Hinzufügen').click();
  await waitFor(quiet(async () => (await p.dialogs()).length === 0), 5000, 'the dialog to close');
  const card = () => p.driver.findElement(By.css('article.apps-card[aria-label="Notizblock"]'));
  await waitFor(quiet(async () => !!(await card())), 5000, 'the new card');

  // Measured while it runs; after the program ends its time shows on the page.
  await waitFor(async () => {
    const app = (await p.call('get_apps_overview')).apps.find((a) => a.exeName === 'notizblock.exe');
    return app && app.active && app.todaySeconds >= 12;
  }, 40000, 'twelve counted seconds');
  program.kill();
  await waitFor(async () => {
    const app = (await p.call('get_apps_overview')).apps.find((a) => a.exeName === 'notizblock.exe');
    return app && !app.active && app.totalSeconds >= 10;
  }, 90000, 'the session to close');
  const measured = (await p.call('get_apps_overview')).apps.find((a) => a.exeName === 'notizblock.exe');
  await openPage(p.driver, 'Dashboard');
  await openPage(p.driver, 'Apps');
  const minutes = Math.floor(measured.todaySeconds / 60);
  const todayText = minutes > 0 ? `${minutes} Min.` : `${measured.todaySeconds} Sek.`;
  await waitFor(quiet(async () => (await (await card()).findElement(By.css('.apps-card-today-value')).getText()) === todayText), 5000,
    `the card to show ${todayText} today`);
  await p.shot('apps-measured-1280x820.png');

  // Change the mode on the card, switch it off and on, then remove it.
  const cardSelect = await (await card()).findElement(By.css('[role=combobox]'));
  await cardSelect.click();
  await p.driver.findElement(By.xpath("//*[@role='option'][normalize-space()='Im Vordergrund']")).click();
  await waitFor(async () => (await p.call('get_apps_overview')).apps.find((a) => a.exeName === 'notizblock.exe').mode === 'focus', 5000, 'mode focus');
  await p.flip('Notizblock erfassen');
  await waitFor(quiet(async () => (await p.driver.findElements(By.css('.apps-chip input[aria-label="Notizblock erfassen"]'))).length === 1), 5000,
    'the app among the suggestions');
  assert.equal((await p.call('get_apps_overview')).apps.find((a) => a.exeName === 'notizblock.exe').enabled, false);
  await p.flip('Notizblock erfassen');
  await waitFor(quiet(async () => !!(await card())), 5000, 'the card again');
  await (await card()).findElement(By.css('button[aria-label="Notizblock entfernen"]')).click();
  await waitFor(quiet(async () => /zusammen mit ihrer erfassten Zeit \(/.test(await p.js("return document.querySelector('.modal')?.textContent ?? ''"))),
    3000, 'the confirmation with the time');
  await p.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(quiet(async () => (await p.dialogs()).length === 0), 3000, 'Escape closes the confirmation');
  await (await card()).findElement(By.css('button[aria-label="Notizblock entfernen"]')).click();
  await p.button('Entfernen').click();
  await waitFor(quiet(async () => (await p.driver.findElements(By.css('article.apps-card[aria-label="Notizblock"]'))).length === 0), 5000,
    'the card to go');
  assert.equal((await p.call('get_apps_overview')).apps.some((a) => a.exeName === 'notizblock.exe'), false);

  // Escape closes the add dialog too.
  await p.button('App hinzufügen').click();
  await waitFor(quiet(async () => (await p.dialogs()).length === 1), 3000, 'the add dialog');
  await p.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(quiet(async () => (await p.dialogs()).length === 0), 3000, 'Escape closes the add dialog');

  // The reset names application times; Escape closes it.
  await openPage(p.driver, 'Einstellungen');
  await p.section('Daten & Datenschutz');
  await p.button('Löschen …').click();
  await waitFor(quiet(async () => /die erfassten Zeiten deiner Apps/.test(await p.js("return document.querySelector('.modal')?.textContent ?? ''"))),
    3000, 'the reset confirmation naming app times');
  await p.shot('settings-reset-1280x820.png');
  await p.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(quiet(async () => (await p.dialogs()).length === 0), 3000, 'Escape closes the reset confirmation');
  await p.button('Löschen …').click();
  await p.button('Endgültig löschen').click();
  await waitFor(quiet(async () => (await p.driver.findElement(By.css('.settings-notice')).getText()) === '1 Session gelöscht.'), 5000,
    'the reset notice');
  assert.equal((await p.call('get_settings_info')).storedSessions, 0);

  // Accounts and the remaining screenshots at the small size.
  await openPage(p.driver, 'Konten');
  await waitFor(quiet(async () => (await p.driver.findElements(By.css('.account-card'))).length === 3), 5000, 'three account cards');
  await p.shot('accounts-1280x820.png');
  await p.resize(1024, 660);
  await p.shot('accounts-1024x660.png');
  await openPage(p.driver, 'Apps');
  await waitFor(quiet(async () => (await p.driver.findElements(By.css('.apps-hero'))).length === 1), 5000, 'the applications page');
  await p.shot('apps-1024x660.png');
  await openPage(p.driver, 'Datenschutz');
  await waitFor(quiet(async () => (await p.driver.findElements(By.css('.privacy-table'))).length === 1), 5000, 'the privacy page');
  await p.shot('privacy-1024x660.png');
  assert.equal(await p.js('return document.querySelectorAll("[title]").length'), 0, 'no title attributes');
  await p.driver.close();
});
