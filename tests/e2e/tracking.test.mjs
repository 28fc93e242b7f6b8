// Tracking in the real program: a Steam game starts, shows as playing, ends, and its session is
// in the history. Once with a native Steam and once with Flatpak's, whose game runs in a
// bubblewrap sandbox (as Flatpak runs it) with paths that do not exist outside.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { tempEnv, readLog, waitFor, sleep, startDriver, makeSteamLibrary, cleanups, INVOKE } from './harness.mjs';

const GAME = { appId: 4242, name: 'Tiny Game' };
const hasBwrap = spawnSync('bwrap', ['--dev-bind', '/', '/', 'true']).status === 0;

// Installs the game's executable (a copy of sleep) before the program's library scan sees it.
function installExecutable(lib, exe) {
  const file = path.join(lib.installs[GAME.appId].real, exe);
  fs.copyFileSync('/bin/sleep', file);
  fs.chmodSync(file, 0o755);
}

// Starts the game the way the layout's Steam would.
function startGame(lib, exe) {
  const install = lib.installs[GAME.appId];
  const child = lib.clientHome === lib.seenHome
    ? spawn(path.join(install.real, exe), ['120'], { stdio: 'ignore' })
    : spawn('bwrap', ['--dev-bind', '/', '/', '--bind', lib.clientHome, lib.seenHome, '--die-with-parent',
                      '--', path.join(install.seen, exe), '120'], { stdio: 'ignore' });
  cleanups.push(() => child.kill('SIGKILL'));
  return child;
}

for (const layout of ['native', 'flatpak']) {
  test(`a running game of ${layout} Steam is tracked and recorded`,
    { skip: layout === 'flatpak' && !hasBwrap && 'bubblewrap cannot build a sandbox here' }, async () => {
      const { env, log } = tempEnv();
      const lib = makeSteamLibrary(env.HOME, [GAME], layout);
      const exe = `tiny_game_${process.pid}`;
      installExecutable(lib, exe);
      const driver = await startDriver(env);
      await driver.get('orrelin://localhost/index.html');
      await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 30000, 'ready');
      const call = async (cmd, args = {}) => driver.executeAsyncScript(INVOKE, cmd, args);
      const status = async () => (await call('get_tracking_status')).ok;

      const before = await status();
      assert.equal(before.steamInstalled, true, JSON.stringify(before));
      assert.equal(before.installedGameCount, 1, JSON.stringify(before));
      assert.deepEqual(before.activeGames, []);

      const game = startGame(lib, exe);
      if (layout === 'flatpak') {
        assert.ok(!fs.existsSync(path.join(lib.installs[GAME.appId].seen, exe)),
          'the path the game runs from does not exist outside its sandbox');
      }
      let playing;
      await waitFor(async () => {
        playing = (await status()).activeGames;
        return playing.length === 1;
      }, 15000, 'the game to show as playing');
      assert.equal(playing[0].name, GAME.name);
      assert.equal(playing[0].appId, GAME.appId);
      assert.equal(playing[0].platform, 'steam');

      // Sessions shorter than ten seconds are not kept.
      await sleep(12000);
      assert.equal((await status()).activeGames.length, 1, 'still playing');
      game.kill('SIGKILL');
      await waitFor(async () => (await status()).activeGames.length === 0, 15000, 'the session to end');
      const page = (await call('get_timeline')).ok;
      const session = page.sessions.find((s) => s.id === playing[0].sessionId);
      assert.ok(session, JSON.stringify(page));
      assert.equal(session.gameName, GAME.name);
      assert.notEqual(session.endedAt, null);

      await driver.close();
    });
}
