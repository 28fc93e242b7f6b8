// The accounts page: the platforms from which the program learns games, one card each.
import { useState } from 'react';
import { CircleAlert, RefreshCw } from 'lucide-react';
import { api, errorText, type PsnStatus } from '../../bridge';
import { formatCount, formatDateTime } from '../../components/format';
import { useAsync } from '../../components/hooks';
import { Alert, Button, PageHeader, Skeleton } from '../../components/ui';
import type { PageProps } from '../../shell/pages';
import { useTracking } from '../../tracking/TrackingContext';
import { AccountCard, AccountGroup, ErrorDetailsDialog } from './AccountCard';
import { localConnectionLabel } from './labels';
import { PsnCard } from './PsnCard';
import './accounts.css';

interface SteamInfo {
  installed: boolean;
  userName: string | null;
  steamId: string | null;
  gameCount: number;
  libraryCount: number;
  lastScanAt: number | null;
  scanWarnings: string[];
  running: boolean;
}

interface EpicInfo {
  detected: boolean;
  games: { name: string; installed: boolean }[];
  lastScanAt: number | null;
  scanWarnings: string[];
  launcherRunning: boolean;
}

interface Overview {
  steam: SteamInfo;
  epic: EpicInfo;
  psn: PsnStatus | null;
}

const dimmed = (text: string) => <span className="account-dim">{text}</span>;

/** A rescan's local state: running, last error, details dialog. */
function useRescan(command: () => Promise<unknown>, done: () => void) {
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [details, setDetails] = useState(false);
  const start = async () => {
    setError(null);
    setRunning(true);
    try {
      await command();
      done();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setRunning(false);
    }
  };
  return { running, error, details, setDetails, start };
}

function syncWord(running: boolean, failed: boolean, problems: number, lastScanAt: number | null): string {
  if (running) return 'läuft …';
  if (failed) return 'fehlgeschlagen';
  if (problems > 0) return formatCount(problems, 'Hinweis', 'Hinweise');
  return lastScanAt != null ? 'Erfolgreich' : '–';
}

function SteamCard({ steam, bump }: { steam: SteamInfo; bump: () => void }) {
  const r = useRescan(() => api.rescanGames(), bump);
  const problems = [...(r.error ? [r.error] : []), ...(steam.scanWarnings ?? [])];
  const account = steam.installed ? (
    steam.userName ? (
      <>
        {steam.userName}
        {dimmed(' · an diesem PC angemeldet')}
      </>
    ) : (
      'Kein angemeldetes Konto bei Steam gefunden'
    )
  ) : (
    'Steam wurde auf diesem PC nicht gefunden'
  );
  return (
    <>
      <AccountCard
        platform="steam"
        name="Steam"
        account={account}
        state={localConnectionLabel('steam', r.running, r.error !== null, steam.installed)}
        actions={
          <>
            {problems.length > 0 && (
              <Button variant="ghost" icon={CircleAlert} onClick={() => r.setDetails(true)}>
                Fehlerdetails
              </Button>
            )}
            <Button icon={RefreshCw} loading={r.running} onClick={() => void r.start()}>
              Synchronisieren
            </Button>
          </>
        }
        facts={[
          { label: 'SteamID', value: steam.steamId ? <span className="selectable num">{steam.steamId}</span> : dimmed('nicht verfügbar') },
          {
            label: 'Erkannte Spiele',
            value: steam.installed
              ? `${formatCount(steam.gameCount, 'Spiel', 'Spiele')} in ${formatCount(steam.libraryCount, 'Bibliothek', 'Bibliotheken')}`
              : '–',
          },
          { label: 'Letzte Synchronisierung', value: steam.lastScanAt != null ? formatDateTime(steam.lastScanAt) : '–' },
          { label: 'Synchronisierung', value: syncWord(r.running, r.error !== null, steam.scanWarnings?.length ?? 0, steam.lastScanAt) },
          { label: 'Steam', value: steam.running ? 'Läuft' : 'Nicht gestartet' },
          { label: 'Erfassung', value: 'Exakt per Prozesserkennung' },
        ]}
        note={
          steam.installed
            ? 'Anmelden und Abmelden erfolgt direkt in Steam. Quellarc liest nur lokale Dateien.'
            : 'Installiere Steam und melde dich an, dann hier synchronisieren.'
        }
      />
      <ErrorDetailsDialog open={r.details} title="Fehlerdetails zu Steam" problems={problems} onClose={() => r.setDetails(false)} />
    </>
  );
}

function EpicCard({ epic, bump }: { epic: EpicInfo; bump: () => void }) {
  const r = useRescan(() => api.epicRescan(), bump);
  const problems = [...(r.error ? [r.error] : []), ...(epic.scanWarnings ?? [])];
  const installed = (epic.games ?? []).filter((g) => g.installed).map((g) => g.name);
  const installedText =
    installed.length === 0
      ? 'Keine'
      : `${formatCount(installed.length, 'Spiel', 'Spiele')} · ${installed.slice(0, 3).join(', ')}${installed.length > 3 ? ' …' : ''}`;
  const facts = epic.detected
    ? [
        { label: 'Installierte Spiele', value: installedText },
        { label: 'Letzter Scan', value: epic.lastScanAt != null ? formatDateTime(epic.lastScanAt) : '–' },
        { label: 'Scan', value: syncWord(r.running, r.error !== null, problems.length, epic.lastScanAt) },
        { label: 'Epic Launcher', value: epic.launcherRunning ? 'Läuft' : 'Nicht gestartet, wird nicht benötigt' },
        { label: 'Erfassung', value: 'Exakt per Prozesserkennung' },
        { label: 'Anmeldung', value: 'Nicht nötig, nur lokale Dateien' },
      ]
    : [
        { label: 'Was erkannt wird', value: 'Installierte Spiele von Epic und laufende Sessions, ohne Anmeldung' },
        { label: 'Voraussetzung', value: 'Epic Games Launcher mit mindestens einem installierten Spiel' },
      ];
  return (
    <>
      <AccountCard
        platform="epic"
        name="Epic Games"
        account={
          epic.detected ? (
            <>
              Epic Games Launcher {dimmed('· auf diesem PC gefunden')}
            </>
          ) : (
            'Epic Games Launcher wurde auf diesem PC nicht gefunden'
          )
        }
        state={localConnectionLabel('epic', r.running, r.error !== null, epic.detected)}
        actions={
          <>
            {problems.length > 0 && (
              <Button variant="ghost" icon={CircleAlert} onClick={() => r.setDetails(true)}>
                Fehlerdetails
              </Button>
            )}
            <Button icon={RefreshCw} loading={r.running} onClick={() => void r.start()}>
              Neu einlesen
            </Button>
          </>
        }
        facts={facts}
        note={
          epic.detected
            ? 'Quellarc liest die Installationsdaten des Launchers. Der Launcher muss dafür nicht geöffnet sein.'
            : 'Installiere den Epic Games Launcher und ein Spiel, dann hier neu einlesen.'
        }
      />
      <ErrorDetailsDialog open={r.details} title="Fehlerdetails zu Epic Games" problems={problems} onClose={() => r.setDetails(false)} />
    </>
  );
}

export function AccountsPage(_props: PageProps) {
  const { dataVersion, bumpData, psn } = useTracking();
  const overview = useAsync(() => api.platforms() as unknown as Promise<Overview>, [dataVersion]);
  const data = overview.data;
  return (
    <div className="accounts-page">
      <PageHeader title="Konten" subtitle="Deine Plattformen, ihre Anmeldung und der Stand der Synchronisierung." />
      {overview.error && (
        <Alert tone="error">
          <span className="selectable">{overview.error}</span>
        </Alert>
      )}
      {!data ? (
        <div className="accounts-skeletons">
          <Skeleton height={180} />
          <Skeleton height={180} />
          <Skeleton height={180} />
        </div>
      ) : (
        <div className="account-groups">
          <AccountGroup title="PC" text="Steam und Epic Games werden lokal auf diesem PC erkannt. Quellarc meldet sich dort nicht an.">
            <SteamCard steam={data.steam} bump={bumpData} />
            <EpicCard epic={data.epic} bump={bumpData} />
          </AccountGroup>
          <AccountGroup
            title="Konsole"
            text="PlayStation nutzt eine inoffizielle Schnittstelle. Das Anmeldetoken liegt im geschützten Schlüsselbund des Systems, nie in der Datenbank."
          >
            <PsnCard status={psn ?? data.psn} />
          </AccountGroup>
        </div>
      )}
    </div>
  );
}
