// The PlayStation account card: connection state, facts, presence, and connect, reconnect,
// synchronise and disconnect.
import { useState } from 'react';
import { CircleAlert, Link2, Link2Off, RefreshCw } from 'lucide-react';
import { api, errorText, type PsnStatus } from '../../bridge';
import { formatCount, formatDateTime, formatDuration, formatTime } from '../../components/format';
import { useNow } from '../../components/hooks';
import { Button, PlatformChip } from '../../components/ui';
import { useTracking } from '../../tracking/TrackingContext';
import { AccountCard, ErrorDetailsDialog } from './AccountCard';
import { EXPIRED_LABEL, psnConnectionLabel } from './labels';
import { PsnConnectDialog } from './PsnConnectDialog';
import { PsnDisconnectDialog } from './PsnDisconnectDialog';

interface Presence {
  online?: boolean;
  gameName?: string | null;
  device?: string | null;
  since?: number | null;
}

export const SYNC_STATUS_LABELS: Record<string, string> = {
  ok: 'Erfolgreich',
  error: 'Fehlgeschlagen',
  auth_expired: 'Anmeldung abgelaufen',
};
const syncStatusWord = (word: string) => (Object.hasOwn(SYNC_STATUS_LABELS, word) ? SYNC_STATUS_LABELS[word] : word);

const str = (v: unknown) => (typeof v === 'string' ? v : null);
const num = (v: unknown) => (typeof v === 'number' ? v : null);
const dimmed = (text: string) => <span className="account-dim">{text}</span>;

export function PsnPresenceLine({ status }: { status: PsnStatus }) {
  const now = useNow(30_000);
  if (status.connected !== true) return <span className="account-dim">–</span>;
  const presence = status.presence as Presence | null | undefined;
  if (!presence) return <span className="account-dim">noch nicht abgefragt</span>;
  if (presence.gameName) {
    return (
      <span>
        spielt <strong>{presence.gameName}</strong>{' '}
        {presence.device && <PlatformChip platform="psn" device={presence.device} estimated />}
        {presence.since != null && <span className="account-dim"> seit ca. {formatDuration(Math.max(0, now - presence.since))}</span>}
      </span>
    );
  }
  const checked = num(status.presenceCheckedAt);
  return (
    <span className="account-dim">
      {presence.online ? 'online, kein Spiel' : 'offline'}
      {checked != null && ` · geprüft ${formatTime(checked)}`}
    </span>
  );
}

export function PsnCard({ status }: { status: PsnStatus | null }) {
  const { setPsn, bumpData } = useTracking();
  const [connectOpen, setConnectOpen] = useState(false);
  const [disconnectOpen, setDisconnectOpen] = useState(false);
  const [details, setDetails] = useState(false);
  const [consent, setConsent] = useState(false);
  const [requesting, setRequesting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const label = psnConnectionLabel(status);
  const expired = label.label === EXPIRED_LABEL;
  const linked = status?.connected === true || expired;
  const state = str(status?.state) ?? '';
  const message = str(status?.message);
  const lastSyncStatus = str(status?.lastSyncStatus);
  const retryAt = num(status?.retryAt);

  const problems = [
    ...(message && state !== 'connected' && state !== 'syncing' ? [message] : []),
    ...(lastSyncStatus && lastSyncStatus !== 'ok' ? [`Letzter Synchronisierungsversuch: ${syncStatusWord(lastSyncStatus)}`] : []),
    ...(retryAt != null ? [`Nächster automatischer Versuch um ${formatTime(retryAt)} Uhr.`] : []),
    ...(error ? [error] : []),
  ];

  const report = (next: PsnStatus) => {
    setPsn(next);
    bumpData();
  };

  const sync = async () => {
    setError(null);
    setRequesting(true);
    try {
      await api.psnSync();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setRequesting(false);
    }
  };

  const titleCount = num(status?.titleCount) ?? 0;
  const imported = num(status?.importedSeconds) ?? 0;
  const onlineId = str(status?.onlineId);
  const facts = linked
    ? [
        { label: 'Letzte erfolgreiche Synchronisierung', value: num(status?.lastSyncAt) != null ? formatDateTime(num(status?.lastSyncAt)!) : '–' },
        { label: 'Synchronisierung', value: state === 'syncing' ? 'läuft …' : lastSyncStatus ? syncStatusWord(lastSyncStatus) : '–' },
        {
          label: 'Verfügbare Spieldaten',
          value: status
            ? `${formatCount(titleCount, 'Spiel', 'Spiele')}${imported > 0 ? ` · ${formatDuration(imported)} importiert` : ''}`
            : '–',
        },
        { label: 'Onlinestatus', value: status ? <PsnPresenceLine status={status} /> : '–' },
        { label: 'Verbunden seit', value: num(status?.connectedAt) != null ? formatDateTime(num(status?.connectedAt)!) : '–' },
        { label: 'Erfassung', value: 'Geschätzt aus dem Onlinestatus (± 1 Min.)' },
      ]
    : [
        { label: 'Was importiert wird', value: 'Gespielte Spiele, Cover, Trophäenfortschritt, Sonys Gesamtspielzeiten' },
        { label: 'Laufende Sessions', value: 'Geschätzt aus deinem Onlinestatus' },
      ];

  return (
    <>
      <AccountCard
        platform="psn"
        name="PlayStation"
        account={linked ? (onlineId ?? dimmed('Sony hat keinen Onlinenamen übermittelt')) : 'Optional · PS4 und PS5'}
        state={label}
        actions={
          <>
            {problems.length > 0 && (
              <Button variant="ghost" icon={CircleAlert} onClick={() => setDetails(true)}>
                Fehlerdetails
              </Button>
            )}
            {linked && (
              <Button variant="ghost" icon={Link2Off} onClick={() => setDisconnectOpen(true)}>
                Trennen
              </Button>
            )}
            {!linked && (
              <Button variant="primary" icon={Link2} onClick={() => setConnectOpen(true)}>
                Konto verbinden
              </Button>
            )}
            {expired && (
              <Button variant="primary" icon={Link2} onClick={() => setConnectOpen(true)}>
                Erneut verbinden
              </Button>
            )}
            {status?.connected === true && !expired && (
              <Button icon={RefreshCw} loading={requesting || state === 'syncing'} disabled={state === 'syncing'} onClick={() => void sync()}>
                Synchronisieren
              </Button>
            )}
          </>
        }
        facts={facts}
        extra={
          message && state !== 'syncing' && state !== 'disconnected' ? (
            <p className={state === 'connected' ? 'psn-message' : 'psn-message psn-message-problem'}>{message}</p>
          ) : undefined
        }
      />
      <ErrorDetailsDialog open={details} title="Fehlerdetails zu PlayStation" problems={problems} onClose={() => setDetails(false)} />
      <PsnConnectDialog open={connectOpen} consent={consent} onConsent={setConsent} onClose={() => setConnectOpen(false)} onDone={report} />
      <PsnDisconnectDialog open={disconnectOpen} onClose={() => setDisconnectOpen(false)} onDone={report} />
    </>
  );
}
