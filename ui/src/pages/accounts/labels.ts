// Connection labels of the three platforms, as the accounts and settings pages show them.
import type { PsnStatus } from '../../bridge';
import type { Tone } from '../../components/ui';

export interface ConnectionLabel {
  label: string;
  tone: Tone;
}

const PSN_STATES: Record<string, ConnectionLabel> = {
  connected: { label: 'Verbunden', tone: 'success' },
  syncing: { label: 'Synchronisierung läuft', tone: 'accent' },
  auth_expired: { label: 'Verbindung abgelaufen', tone: 'danger' },
  error: { label: 'Synchronisierung fehlgeschlagen', tone: 'danger' },
  rate_limited: { label: 'Synchronisierung pausiert', tone: 'warning' },
  offline: { label: 'Nicht erreichbar', tone: 'warning' },
};

export const EXPIRED_LABEL = 'Verbindung abgelaufen';

export function psnConnectionLabel(status: PsnStatus | null | undefined): ConnectionLabel {
  const state = typeof status?.state === 'string' ? status.state : '';
  if (Object.hasOwn(PSN_STATES, state)) return PSN_STATES[state];
  if (status?.lastSyncStatus === 'auth_expired') return { label: EXPIRED_LABEL, tone: 'danger' };
  return { label: 'Nicht verbunden', tone: 'neutral' };
}

/** Connected, or signed in once and expired since: the account still has something to disconnect. */
export function psnLinked(status: PsnStatus | null | undefined): boolean {
  return status?.connected === true || psnConnectionLabel(status).label === EXPIRED_LABEL;
}

export function localConnectionLabel(kind: 'steam' | 'epic', running: boolean, failed: boolean, found: boolean): ConnectionLabel {
  if (running) return { label: kind === 'steam' ? 'Synchronisierung läuft' : 'Wird eingelesen', tone: 'accent' };
  if (failed) return { label: kind === 'steam' ? 'Synchronisierung fehlgeschlagen' : 'Einlesen fehlgeschlagen', tone: 'danger' };
  if (found) return { label: 'Verbunden', tone: 'success' };
  return { label: 'Nicht verbunden', tone: 'neutral' };
}
