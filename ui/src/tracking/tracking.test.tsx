import { describe, expect, it, vi } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import type { TrackingStatus } from '../bridge';
import { installFakeBridge } from '../test/fakeBridge';
import { TrackingProvider, useLastPoll, useTracking } from './TrackingContext';

function tracking(lastPollAt: number | null, sessionIds: number[] = [], state = 'idle'): TrackingStatus {
  return {
    state,
    activeGames: sessionIds.map((id) => ({ sessionId: id, appId: id, titleId: null, name: `G${id}`, platform: 'steam', device: null, estimated: false, art: null, startedAt: 1, processCount: 1 })),
    steamInstalled: true,
    steamRunning: true,
    installedGameCount: 3,
    lastPollAt,
    pollIntervalSeconds: 3,
    warnings: [],
  };
}

let statusRenders = 0;
function Probe() {
  const { status, dataVersion } = useTracking();
  statusRenders++;
  return (
    <div>
      <span data-testid="state">{status?.state ?? 'none'}</span>
      <span data-testid="version">{dataVersion}</span>
    </div>
  );
}
function PollProbe() {
  return <span data-testid="poll">{useLastPoll() ?? 'none'}</span>;
}

async function mount() {
  const bridge = installFakeBridge();
  bridge.answer('get_tracking_status', tracking(100));
  bridge.answer('get_platforms', { psn: { connected: false } });
  statusRenders = 0;
  render(
    <TrackingProvider>
      <Probe />
      <PollProbe />
    </TrackingProvider>,
  );
  await act(async () => {});
  return bridge;
}
const text = (id: string) => screen.getByTestId(id).textContent;

describe('tracking context', () => {
  it('drops a status older than one already applied', async () => {
    const bridge = await mount();
    act(() => bridge.emit('tracking-status', tracking(200, [], 'paused')));
    act(() => bridge.emit('tracking-status', tracking(150, [], 'afk')));
    expect(text('state')).toBe('paused');
    expect(text('poll')).toBe('200');
  });

  it('a poll that changed only its time updates the poll time without redrawing the pages', async () => {
    const bridge = await mount();
    const version = text('version');
    const renders = statusRenders;
    act(() => bridge.emit('tracking-status', tracking(103)));
    act(() => bridge.emit('tracking-status', tracking(106)));
    expect(text('poll')).toBe('106');
    expect(statusRenders).toBe(renders);
    expect(text('version')).toBe(version);
  });

  it('a session start raises the data version once, and sessions-changed once more', async () => {
    const bridge = await mount();
    const v0 = Number(text('version'));
    act(() => bridge.emit('tracking-status', tracking(103, [7], 'playing')));
    act(() => bridge.emit('tracking-status', tracking(106, [7], 'playing')));
    expect(Number(text('version'))).toBe(v0 + 1);
    act(() => bridge.emit('sessions-changed'));
    expect(Number(text('version'))).toBe(v0 + 2);
  });

  it('a running-set change reported in the current second reloads once that second has passed', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    try {
      vi.setSystemTime(1_700_000_000_300);
      const bridge = await mount();
      await act(async () => {});
      const v0 = Number(text('version'));
      act(() => bridge.emit('tracking-status', tracking(1_700_000_000, [7], 'playing')));
      expect(Number(text('version'))).toBe(v0);
      act(() => vi.advanceTimersByTime(700));
      expect(Number(text('version'))).toBe(v0);
      act(() => vi.advanceTimersByTime(100));
      expect(Number(text('version'))).toBe(v0 + 1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('coming back to a hidden window refreshes the status and raises the data version', async () => {
    const bridge = await mount();
    const before = bridge.calls('get_tracking_status').length;
    const v0 = Number(text('version'));
    await act(async () => document.dispatchEvent(new Event('visibilitychange')));
    expect(bridge.calls('get_tracking_status').length).toBe(before + 1);
    expect(Number(text('version'))).toBe(v0 + 1);
  });

  it('useTracking outside the provider is a programming error', () => {
    const quiet = console.error;
    console.error = () => {};
    try {
      expect(() => render(<Probe />)).toThrow('useTracking must be used inside TrackingProvider');
    } finally {
      console.error = quiet;
    }
  });
});
