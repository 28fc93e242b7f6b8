// A start without a reachable display ends with the fatal "error while building Quellarc", and the
// line before it says which display could not be opened, on stderr and in the log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tempEnv, readLog, start } from './harness.mjs';

const cases = [
  { name: 'a display that does not exist', display: ':987',
    why: 'Die Anzeige „:987“ (DISPLAY) lässt sich nicht öffnen' },
  { name: 'no DISPLAY at all', display: undefined,
    why: 'Keine Anzeige: DISPLAY ist nicht gesetzt, Quellarc braucht eine X11-Sitzung' },
];

for (const c of cases) {
  test(`${c.name}: the start says why it ends`, async () => {
    const { env, log } = tempEnv();
    delete env.WAYLAND_DISPLAY;
    if (c.display) env.DISPLAY = c.display;
    else delete env.DISPLAY;
    const child = start([], env);
    assert.equal(await child.exited, 101, child.output);

    const lines = child.output.split('\n');
    const fatal = lines.findIndex((l) => l.includes('error while building Quellarc'));
    assert.ok(fatal > 0, child.output);
    assert.match(lines[fatal], /^thread 'main' panicked at .*: error while building Quellarc$/);
    assert.equal(lines[fatal - 1], `orrelin: ${c.why}`);

    const logLines = readLog(log).split('\n');
    const panic = logLines.findIndex((l) => / PANIC .*error while building Quellarc$/.test(l));
    assert.ok(panic > 0, readLog(log));
    assert.ok(logLines[panic - 1].endsWith(` ERROR ${c.why}`), logLines[panic - 1]);
  });
}
