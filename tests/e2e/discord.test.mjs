// The Discord presence of the real program against a stand-in Discord (build/fake_discord,
// run as a process named "Discord" on the socket in the test's runtime folder): it connects,
// follows the switch, notices Discord leaving and coming back, and clears the profile on exit.
// Prints how long the reconnect took.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { INVOKE, cleanups, outDir, readLog, root, sleep, start, startDriver, tempEnv, visibleWindows, waitFor } from './harness.mjs';

const APP_ID = '1234567890123456789';

function fakeDiscord(env) {
  const bin = path.join(env.TMPDIR, 'bin');
  fs.mkdirSync(bin, { recursive: true });
  const exe = path.join(bin, 'Discord');
  fs.copyFileSync(path.join(root, 'build', 'fake_discord'), exe);
  fs.chmodSync(exe, 0o755);
  const log = path.join(env.TMPDIR, 'discord-frames.jsonl');
  let child = null;
  return {
    frames: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []),
    activities: function () {
      return this.frames().filter((f) => f.opcode === 1).map((f) => JSON.parse(f.body).args.activity);
    },
    async start() {
      child = spawn(exe, [path.join(env.XDG_RUNTIME_DIR, 'discord-ipc-0'), log], { stdio: ['ignore', 'pipe', 'inherit'] });
      const proc = child;
      cleanups.push(() => { if (proc.exitCode === null) proc.kill('SIGKILL'); });
      await new Promise((resolve) => proc.stdout.once('data', resolve));
    },
    async stop() {
      const proc = child;
      const exited = new Promise((resolve) => proc.once('exit', resolve));
      proc.kill('SIGTERM');
      await exited;
    },
  };
}

const shot = async (name) => {
  await sleep(1000);
  spawn('import', ['-window', 'root', path.join(outDir, name)]);
  await sleep(500);
};

test('presence follows the switch and Discord leaving and coming back', async () => {
  const { env, log } = tempEnv();
  env.ORRELIN_DISCORD_APP_ID = APP_ID;
  // The product's links for this run; a build without them has no buttons.
  env.ORRELIN_WEBSITE_URL = 'https://quellarc.example';
  env.ORRELIN_COMMUNITY_URL = 'https://quellarc.example/discord';
  const discord = fakeDiscord(env);
  await discord.start();

  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => visibleWindows().length === 1, 15000, 'the window');
  await waitFor(async () => (await driver.findElements(By.css('#boot-splash, .splash'))).length === 0, 60000, 'the splash to go');
  const invoke = async (cmd, args = {}) => {
    const r = await driver.executeAsyncScript(INVOKE, cmd, args);
    if (r.error !== undefined) throw new Error(r.error);
    return r.ok;
  };
  const stateIs = (state) => async () => (await invoke('get_discord_status')).state === state;

  await waitFor(stateIs('connected'), 10000, 'the presence to connect');
  const status = await invoke('get_discord_status');
  assert.equal(status.configured, true);
  assert.equal(status.preview.details, 'Nutzt Quellarc');
  assert.deepEqual(status.preview.buttons.map((b) => b.label), ['Quellarc', 'Discord']);
  const hello = discord.frames()[0];
  assert.equal(hello.opcode, 0);
  assert.equal(hello.body, `{"client_id":"${APP_ID}","v":1}`);
  assert.equal(discord.activities()[0].details, 'Nutzt Quellarc');
  assert.match(readLog(log), /INFO  Discord Rich Presence: IPC connected \(handshake accepted\)/);

  // The settings card, where the page shows it.
  await driver.findElement(By.css('button[aria-label="Einstellungen"]')).click();
  const cardShown = await waitFor(async () => (await driver.findElements(By.css('.discord-preview'))).length > 0, 3000, 'the card')
    .then(() => true, () => false);
  if (cardShown) await shot('discord-card-connected.png');

  // Off: the profile is cleared and the connection closed.
  assert.equal((await invoke('set_discord_rpc', { enabled: false })).enabled, false);
  await waitFor(() => discord.frames().some((f) => f.opcode === 2), 5000, 'the close frame');
  assert.equal(discord.activities().at(-1), null);
  await waitFor(stateIs('disabled'), 5000, 'the state "disabled"');
  assert.equal(await invoke('set_discord_rpc', { enabled: true }).then((s) => s.enabled), true);
  await waitFor(stateIs('connected'), 5000, 'the presence to connect again');

  // Discord quits and comes back. The socket closes a moment before the process ends, so the
  // state is "error" or "discord_not_running" with the broken connection's text; as Discord
  // removes its socket, the next attempt may already say that it is gone.
  let t = Date.now();
  await discord.stop();
  await waitFor(async () => /^Verbindung zu Discord (unterbrochen|fehlgeschlagen): |^Discord ist nicht gestartet/
    .test((await invoke('get_discord_status')).message ?? ''), 5000, 'the broken connection to be reported');
  const noticed = Date.now() - t;
  if (cardShown) await shot('discord-card-gone.png');
  const sent = discord.activities().length;
  await sleep(500);
  t = Date.now();
  await discord.start();
  await waitFor(() => discord.activities().length > sent, 5000, 'the presence to be sent again');
  const back = Date.now() - t;
  console.log(`# Discord gone reported after ${noticed} ms (polled every 100 ms); presence re-sent ${back} ms after Discord started again`);
  assert.ok(back < 2000, `re-sent after ${back} ms`);
  assert.equal(discord.activities().at(-1).details, 'Nutzt Quellarc');
  await waitFor(stateIs('connected'), 5000, 'the state "connected"');
  if (cardShown) await shot('discord-card-back.png');
  await driver.close();
});

test('the profile is cleared when the program ends', async () => {
  const { env, log } = tempEnv();
  env.ORRELIN_DISCORD_APP_ID = APP_ID;
  const discord = fakeDiscord(env);
  await discord.start();
  const app = start([], env);
  await waitFor(() => discord.activities().length > 0, 30000, 'the first activity');
  app.kill('SIGTERM');
  assert.equal(await app.exited, 0, app.output);
  const frames = discord.frames();
  assert.equal(frames.at(-1).opcode, 2);
  assert.equal(frames.at(-1).body, '{}');
  assert.equal(discord.activities().at(-1), null);
  const text = readLog(log);
  assert.ok(text.indexOf('Discord Rich Presence: activity cleared') < text.indexOf('INFO  Beendet'), text);
  await discord.stop();
});
