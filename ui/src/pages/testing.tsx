// Renders a page inside the tracking context over the fake bridge.
import type { ReactElement } from 'react';
import { act, render } from '@testing-library/react';
import type { TrackingStatus } from '../bridge';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { TrackingProvider } from '../tracking/TrackingContext';

export function idleStatus(over: Partial<TrackingStatus> = {}): TrackingStatus {
  return {
    state: 'idle', activeGames: [], steamInstalled: true, steamRunning: true, installedGameCount: 3, lastPollAt: 100,
    pollIntervalSeconds: 3, warnings: [], ...over,
  };
}

export function bridgeWithTracking(status: TrackingStatus = idleStatus()): FakeBridge {
  const bridge = installFakeBridge();
  bridge.answer('get_tracking_status', status);
  bridge.answer('get_platforms', { steam: { installed: true, gameCount: 3 }, epic: { detected: false, installedCount: 0 }, psn: { connected: false } });
  bridge.answer('list_clips', []);
  return bridge;
}

export async function renderPage(ui: ReactElement) {
  const result = render(<TrackingProvider>{ui}</TrackingProvider>);
  await act(async () => {});
  return { ...result, rerender: (next: ReactElement) => result.rerender(<TrackingProvider>{next}</TrackingProvider>) };
}

/** Lets pending replies land. */
export const settle = () => act(async () => {});
