import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import type { StartupStatus } from '../bridge';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { StartupGate } from './StartupGate';
import { mergeStatus, splashProgress, statusRank } from './status';
import { markViewReady, resetViewReady } from './viewReady';
import { SLOW_HINT_TEXT } from './SplashScreen';

function status(state: string, done = 0, extra: Partial<StartupStatus> = {}): StartupStatus {
  const steps = Array.from({ length: done }, (_, i) => ({ id: `s${i}`, label: '', status: 'done' as const, detail: null, durationMs: 1, startedMs: 1 }));
  return { state, steps, background: [], error: null, attempt: 1, stepCount: 12, ...extra };
}

const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const splash = () => screen.queryByTestId('splash');
const shell = () => screen.queryByText('SHELL');

let bridge: FakeBridge;
let reducedMotion = false;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance', 'requestAnimationFrame', 'cancelAnimationFrame'] });
  resetViewReady();
  reducedMotion = false;
  window.matchMedia = ((q: string) => ({ matches: reducedMotion && q.includes('reduce') })) as unknown as typeof window.matchMedia;
  bridge = installFakeBridge();
  bridge.answer('get_startup_status', status('idle'));
});

afterEach(() => {
  vi.useRealTimers();
});

async function mountGate(splashSeen = false) {
  render(
    <StartupGate splashSeen={splashSeen}>
      <div>SHELL</div>
    </StartupGate>,
  );
  await tick(0);
}

describe('start-up gate', () => {
  it('begins the sequence, draws the shell behind the splash on ready and fades after the minimum time', async () => {
    await mountGate();
    expect(bridge.calls('get_startup_status')).toHaveLength(1);
    await tick(40);
    expect(bridge.calls('startup_begin')).toHaveLength(1);
    expect(typeof bridge.calls('startup_begin')[0].uiMs).toBe('number');

    act(() => bridge.emit('startup-progress', status('running', 3)));
    expect(shell()).toBeNull();
    act(() => bridge.emit('startup-progress', status('ready', 11)));
    await tick(0);
    expect(shell()).not.toBeNull();
    expect(splash()).not.toBeNull();

    act(() => markViewReady());
    expect(bridge.calls('startup_ui_ready')).toStrictEqual([{ timedOut: false }]);
    await tick(260);
    act(() => bridge.emit('startup-progress', status('complete', 12)));

    // Completed at 300 ms page time: the splash holds until 1,600 ms.
    await tick(1_250);
    expect(performance.now()).toBe(1_550);
    expect(splash()?.className).not.toContain('is-leaving');
    await tick(100);
    expect(splash()?.className).toContain('is-leaving');
    await tick(480);
    expect(splash()).toBeNull();
    expect(shell()).not.toBeNull();
    expect(bridge.calls('startup_ui_ready')).toHaveLength(1);
  });

  it('completing late fades out after the 280 ms hold', async () => {
    await mountGate();
    await tick(5_000);
    act(() => bridge.emit('startup-progress', status('complete', 12)));
    await tick(250);
    expect(splash()?.className).not.toContain('is-leaving');
    await tick(100);
    expect(splash()?.className).toContain('is-leaving');
  });

  it('reports a timed-out ready 8 s after the shell began drawing', async () => {
    await mountGate();
    act(() => bridge.emit('startup-progress', status('ready', 11)));
    await tick(7_900);
    expect(bridge.calls('startup_ui_ready')).toHaveLength(0);
    await tick(200);
    expect(bridge.calls('startup_ui_ready')).toStrictEqual([{ timedOut: true }]);
  });

  it('after a reload shows the shell at once without splash or fade', async () => {
    bridge.answer('get_startup_status', status('complete', 12));
    await mountGate(true);
    expect(splash()).toBeNull();
    expect(shell()).not.toBeNull();
  });

  it('a page loaded again in a program that started long ago skips the splash too', async () => {
    bridge.answer('get_startup_status', status('complete', 12));
    await mountGate(false);
    expect(splash()).toBeNull();
    expect(shell()).not.toBeNull();
  });

  it('with reduced motion skips the leaving phase', async () => {
    reducedMotion = true;
    await mountGate();
    await tick(2_000);
    act(() => bridge.emit('startup-progress', status('complete', 12)));
    await tick(300);
    expect(splash()).toBeNull();
  });

  it('sends startup_begin even when no animation frame ever runs (hidden window)', async () => {
    window.requestAnimationFrame = () => 0;
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 0);
    await mountGate();
    await tick(150);
    expect(bridge.calls('startup_begin')).toHaveLength(1);
  });

  it('keeps a higher-ranked status over a stale event', async () => {
    await mountGate();
    act(() => bridge.emit('startup-progress', status('ready', 11, { attempt: 2 })));
    act(() => bridge.emit('startup-progress', status('complete', 12, { attempt: 1 })));
    await tick(0);
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('92');
  });

  it('without the program shows the reload screen with the error in its details', async () => {
    bridge.uninstall();
    await mountGate();
    expect(screen.getByText('Die Oberfläche hat keine Verbindung zur App bekommen. Ein Neuladen behebt das meist.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Neu laden' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Details anzeigen' }));
    expect(screen.getByText(/Verbindung zur App fehlt/)).toBeTruthy();
  });

  it('a failed start offers two retries; a running retry disables both and spins only the pressed one', async () => {
    let release: () => void = () => {};
    bridge.answer('startup_retry', () => new Promise<null>((r) => (release = () => r(null))));
    await mountGate();
    act(() => bridge.emit('startup-progress', status('failed', 3, { error: 'Die Datenbank konnte nicht geöffnet werden: locked' })));
    const retry = screen.getByRole('button', { name: 'Erneut versuchen' });
    const memory = screen.getByRole('button', { name: 'Ohne Speicherung fortfahren' });
    fireEvent.click(memory);
    expect(bridge.calls('startup_retry')).toStrictEqual([{ inMemory: true }]);
    expect((retry as HTMLButtonElement).disabled).toBe(true);
    expect((memory as HTMLButtonElement).disabled).toBe(true);
    expect(memory.getAttribute('aria-busy')).toBe('true');
    expect(retry.getAttribute('aria-busy')).toBeNull();
    await act(async () => release());
    expect((retry as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Details anzeigen' }));
    expect(screen.getByText('Die Datenbank konnte nicht geöffnet werden: locked')).toBeTruthy();
  });

  it('shows the slow hint after 15 s without progress and hides it on the next status', async () => {
    await mountGate();
    act(() => bridge.emit('startup-progress', status('running', 2)));
    await tick(14_900);
    expect(screen.queryByText(SLOW_HINT_TEXT)).toBeNull();
    await tick(200);
    expect(screen.getByText(SLOW_HINT_TEXT)).toBeTruthy();
    act(() => bridge.emit('startup-progress', status('running', 3)));
    expect(screen.queryByText(SLOW_HINT_TEXT)).toBeNull();
  });
});

describe('status rank and progress', () => {
  it.each([
    ['higher attempt wins whatever the state', status('idle', 0, { attempt: 2 }), status('complete', 12, { attempt: 1 }), 'idle'],
    ['more settled steps win', status('running', 3), status('running', 2), 'running'],
    ['equal rank takes the newer', status('running', 2, { error: 'a' }), status('running', 2, { error: 'b' }), 'running'],
    ['unknown state ranks like idle', status('weird'), status('idle'), 'idle'],
  ])('%s', (_name, current, next, expectedState) => {
    expect(mergeStatus(current, next).state).toBe(expectedState);
  });

  it('equal rank: the later status replaces the current one', () => {
    const a = status('running', 2, { error: 'a' });
    const b = status('running', 2, { error: 'b' });
    expect(statusRank(a)).toBe(statusRank(b));
    expect(mergeStatus(a, b)).toBe(b);
  });

  it.each([
    [status('running', 6, { stepCount: 0 }), 0.5],
    [status('running', 6, { stepCount: undefined as unknown as number }), 0.5],
    [status('ready', 12), 0.97],
    [status('complete', 3), 1],
  ])('progress %#', (s, p) => expect(splashProgress(s)).toBeCloseTo(p));
});
