// Session editing from the page context of the real program: add a manual session, read it back
// through the timeline, edit it, delete it; each change announces "sessions-changed".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tempEnv, readLog, waitFor, startDriver, makeSteamLibrary, INVOKE, RECORD_EVENTS } from './harness.mjs';

test('a manual session is added, read back, edited and deleted', async () => {
  const { env, log } = tempEnv();
  makeSteamLibrary(env.HOME, [{ appId: 620, name: 'Portal 2' }]);
  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 30000, 'ready');
  const call = async (cmd, args) => driver.executeAsyncScript(INVOKE, cmd, args);
  // The start-up's game-data pass announces its end; only the session changes are looked at here.
  await waitFor(async () => (await call('get_settings_info', {})).ok?.metadataSyncRunning === false, 10000, 'the pass');
  await driver.executeScript(RECORD_EVENTS);
  const events = async () => driver.executeScript('return window.__seenEvents.splice(0)');

  const games = (await call('get_games', {})).ok;
  const portal = games.find((g) => g.name === 'Portal 2');
  assert.ok(portal, JSON.stringify(games));

  const now = Math.floor(Date.now() / 1000);
  const added = await call('add_manual_session',
    { titleId: portal.titleId ?? portal.id, platform: 'steam', startedAt: now - 7200, endedAt: now - 3600 });
  assert.ok(added.ok, JSON.stringify(added));
  assert.equal(added.ok.durationSeconds, 3600);
  assert.equal(added.ok.source, 'manual');
  await waitFor(async () => (await events()).includes('sessions-changed'), 3000, 'sessions-changed after add');

  const page = (await call('get_timeline', {})).ok;
  const listed = page.sessions.find((s) => s.id === added.ok.id);
  assert.ok(listed, JSON.stringify(page));
  assert.equal(listed.gameName, 'Portal 2');

  const edited = await call('update_session', { id: added.ok.id, startedAt: now - 5400, endedAt: now - 3600 });
  assert.equal(edited.ok.durationSeconds, 1800, JSON.stringify(edited));
  await waitFor(async () => (await events()).includes('sessions-changed'), 3000, 'sessions-changed after edit');

  const refused = await call('update_session', { id: added.ok.id, startedAt: now - 3600, endedAt: now - 5400 });
  assert.equal(typeof refused.error, 'string');
  assert.ok(refused.error.length > 0);
  assert.deepEqual(await events(), [], 'a refused edit changes nothing');

  const deleted = await call('delete_session', { id: added.ok.id });
  assert.ok(!('error' in deleted), JSON.stringify(deleted));
  await waitFor(async () => (await events()).includes('sessions-changed'), 3000, 'sessions-changed after delete');
  const after = (await call('get_timeline', {})).ok;
  assert.equal(after.sessions.find((s) => s.id === added.ok.id), undefined);

  await driver.close();
});
