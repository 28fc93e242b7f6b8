// Ordering of start-up statuses: events and the polled reply may arrive in any
// order; the rank keeps the newest.
import type { StartupStatus } from '../bridge';

const STATE_RANK: Record<string, number> = { idle: 0, running: 1, failed: 2, ready: 3, complete: 4 };

export function statusRank(status: StartupStatus): number {
  const steps = Array.isArray(status.steps) ? status.steps : [];
  const settled = steps.filter((s) => s.status !== 'running').length;
  const background = Array.isArray(status.background) ? status.background.length : 0;
  const attempt = Number(status.attempt) || 0;
  return attempt * 10_000 + (STATE_RANK[status.state] ?? 0) * 1_000 + settled * 20 + steps.length * 2 + background;
}

/** The status to keep: the new one unless the current one ranks strictly higher. */
export function mergeStatus(current: StartupStatus | null, next: StartupStatus): StartupStatus {
  if (current && statusRank(current) > statusRank(next)) return current;
  return next;
}

export function splashProgress(status: StartupStatus | null): number {
  if (!status) return 0;
  if (status.state === 'complete') return 1;
  const total = status.stepCount > 0 ? status.stepCount : 12;
  const done = (status.steps ?? []).filter((s) => s.status === 'done').length;
  return Math.min(done / total, 0.97);
}
