// The command channel of the real program under hostile arguments: the pages' bridge (its own
// source, bundled and run in the real page) and raw messages that bypass it. Every message gets
// the right answer and a refused one writes nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { root, tempEnv, readLog, waitFor, startDriver, INVOKE } from './harness.mjs';

// The bridge of the pages as a script that leaves its exports on window.__testBridge.
function bridgeScript() {
  const esbuild = path.join(root, 'ui', 'node_modules', '.bin', 'esbuild');
  const out = spawnSync(esbuild, [path.join(root, 'ui', 'src', 'bridge', 'core.ts'), '--bundle',
    '--format=iife', '--global-name=OrrelinBridge', '--log-level=error']);
  assert.equal(out.status, 0, out.stderr.toString());
  // Its events stay with the page's own bridge.
  return `const keep = window.__orrelinEvent;\n${out.stdout}\nwindow.__testBridge = OrrelinBridge;\n`
    + 'window.__orrelinEvent = keep;';
}

// Each case builds its command and arguments inside the page (WebDriver cannot carry BigInt,
// functions or cycles) and reports {ok} or {error} as the pages see them.
const BRIDGE_CASES = `
  const [done] = arguments;
  const cyclic = { enabled: true }; cyclic.self = cyclic;
  const cases = {
    bigint: ['set_autostart', { enabled: true, n: 10n }],
    func: ['set_autostart', { enabled: true, f() {} }],
    symbol: ['set_autostart', { enabled: true, s: Symbol('x') }],
    cyclic: ['set_autostart', cyclic],
    arrayBuffer: ['set_autostart', new Uint8Array([1, 2, 3]).buffer],
    uint8: ['set_autostart', new Uint8Array([1, 2, 3])],
    nulName: ['set_autostart\\u0000', { enabled: true }],
    surrogateName: ['set_autostart\\ud800', { enabled: true }],
    hugeValue: ['set_autostart', { enabled: 'x'.repeat(1000000) }],
    surrogateUnusedKey: ['set_autostart', { enabled: false, '\\ud800': 'a\\udc00' }],
    hugeUnusedKey: ['set_autostart', { enabled: false, pad: 'x'.repeat(4000000) }],
    surrogateLogged: ['log_frontend_error', { message: 'kaputt a\\ud800b' }],
  };
  (async () => {
    const out = {};
    for (const [name, [cmd, args]] of Object.entries(cases)) {
      out[name] = await window.__testBridge.invoke(cmd, args)
        .then((ok) => ({ ok }), (error) => ({ error: String(error) }));
      if (out[name].error && out[name].error.length > 300) out[name].error = out[name].error.slice(0, 300);
    }
    done(out);
  })();`;

// Raw messages, as a page without the bridge could post them.
const RAW_CASES = `
  const [done] = arguments;
  const cyclic = { enabled: true }; cyclic.self = cyclic;
  const cases = {
    cyclic: { cmd: 'set_autostart', args: cyclic },
    surrogateUnusedKey: { cmd: 'set_autostart', args: { enabled: false, k: '\\ud800' } },
    nulName: { cmd: 'set_autostart\\u0000', args: { enabled: true } },
    surrogateName: { cmd: 'set_autostart\\ud800', args: { enabled: true } },
    bytes: { cmd: 'set_autostart', bytes: 'AQID' },
    badBytes: { cmd: 'set_autostart', bytes: '***' },
  };
  (async () => {
    const out = {};
    for (const [name, message] of Object.entries(cases)) {
      out[name] = await window.webkit.messageHandlers.ipc.postMessage(message)
        .then((text) => ({ ok: JSON.parse(text) }), (e) => ({ error: e.message }));
    }
    done(out);
  })();`;

test('hostile arguments through the real channel: each answered right, nothing written', async () => {
  const { env, log } = tempEnv();
  const driver = await startDriver(env);
  await driver.get('orrelin://localhost/index.html');
  await waitFor(() => readLog(log).includes('Start ✓ Dashboard für die Anzeige freigeben'), 20000, 'the start');
  const entry = path.join(env.XDG_CONFIG_HOME, 'autostart', 'orrelin.desktop');
  const bytesRefused = 'invalid args `enabled` for command `set_autostart`: command set_autostart expected a '
    + 'value for key enabled but the IPC call used a bytes payload';
  const disabled = { ok: { enabled: false, pointsElsewhere: false } };

  await driver.executeScript(bridgeScript());
  const seen = await driver.executeAsyncScript(BRIDGE_CASES);
  assert.deepEqual(seen.bigint, { error: 'Ungültige Argumente: BigInt-Wert bei `n`' });
  assert.deepEqual(seen.func, { error: 'Ungültige Argumente: Funktion bei `f`' });
  assert.deepEqual(seen.symbol, { error: 'Ungültige Argumente: Symbol bei `s`' });
  assert.deepEqual(seen.cyclic, { error: 'Ungültige Argumente: zyklische Struktur bei `self`' });
  assert.deepEqual(seen.arrayBuffer, { error: bytesRefused });
  assert.deepEqual(seen.uint8, { error: bytesRefused });
  assert.deepEqual(seen.nulName, { error: 'Command set_autostart\\u0000 not found' });
  assert.deepEqual(seen.surrogateName, { error: 'Command set_autostart\uFFFD not found' });
  assert.match(seen.hugeValue.error,
    /^invalid args `enabled` for command `set_autostart`: invalid type: string "x{10}/);
  assert.deepEqual(seen.surrogateUnusedKey, disabled);
  assert.deepEqual(seen.hugeUnusedKey, disabled);
  assert.deepEqual(seen.surrogateLogged, { ok: null });
  await waitFor(() => readLog(log).includes('ERROR Oberfläche: kaputt a\uFFFDb'), 5000, 'the logged text');

  const raw = await driver.executeAsyncScript(RAW_CASES);
  assert.match(raw.cyclic.error, /^Ungültige Argumente: nicht als JSON lesbar \(.+\)$/);
  assert.deepEqual(raw.surrogateUnusedKey, disabled);
  assert.deepEqual(raw.nulName, { error: 'Command set_autostart\\u0000 not found' });
  assert.deepEqual(raw.surrogateName, { error: 'Command set_autostart\uFFFD not found' });
  assert.deepEqual(raw.bytes, { error: bytesRefused });
  assert.deepEqual(raw.badBytes, { error: 'Ungültige Argumente: bytes ist kein Base64-Text' });

  assert.ok(!fs.existsSync(entry), 'no refused or misread command switched autostart on');
  assert.doesNotMatch(readLog(log), /Autostart eingeschaltet/);
  await driver.close();
});
