// Game detection: the tracking switch, AFK time, application tracking and the Steam libraries.
import { RefreshCw, RotateCcw } from 'lucide-react';
import { api } from '../../bridge';
import { Toggle } from '../../components';
import { formatCount, formatDateTime } from '../../components/format';
import { useAsync } from '../../components/hooks';
import { Alert, Button, SegmentedControl, StatusPill } from '../../components/ui';
import type { Navigate } from '../../shell/pages';
import { ControlRow, FactRow, SettingsSection } from '../../settings/Settings';
import { useLastPoll } from '../../tracking/TrackingContext';
import type { AppsOverview } from '../apps/types';
import { AFK_CHOICES, appsRowText, refreshNotice, rescanNotice } from './settings';
import type { RescanReport, SettingsInfo } from './types';
import { useSectionAction, type SectionContext } from './useSectionAction';

export function TrackingSection({ info, onNavigate, ...context }: { info: SettingsInfo; onNavigate: Navigate } & SectionContext) {
  const { busy, run } = useSectionAction(context);
  const apps = useAsync(() => api.appsOverview() as Promise<AppsOverview>, []);
  const lastPoll = useLastPoll();
  const overview = apps.error ? undefined : apps.data;

  return (
    <>
      <SettingsSection title="Spielerkennung" intro="Quellarc erkennt laufende Spiele automatisch und zeichnet daraus Sessions auf.">
        <ControlRow
          title="Tracking"
          text={
            info.trackingPaused
              ? 'Pausiert. Es werden keine Sessions aufgezeichnet, weder am PC noch auf der PlayStation.'
              : 'Erkennt Spiele von Steam und Epic Games am PC und bei verbundenem Konto auch Spiele auf der PlayStation. Pausieren beendet eine laufende Session.'
          }
        >
          <Toggle
            label="Tracking aktiv"
            checked={!info.trackingPaused}
            disabled={busy !== null}
            onChange={(on) =>
              void run('pause', async () => {
                await api.setTrackingPaused(!on);
              })
            }
          />
        </ControlRow>
        <ControlRow
          title="Inaktivität erkennen (AFK)"
          text="Beendet eine Session am PC, wenn du so lange weder Maus noch Tastatur benutzt hast. Die Zeit ab Beginn der Inaktivität zählt nicht mit. Eingaben am Controller sieht das System nicht. Wer mit Gamepad spielt, lässt diese Option besser aus."
        >
          <SegmentedControl
            size="sm"
            label="Inaktivität erkennen"
            options={[...AFK_CHOICES]}
            value={String(info.afkMinutes)}
            onChange={(value) => {
              if (busy !== null) return;
              void run('afk', async () => {
                await api.setAfkMinutes(Number(value));
              });
            }}
          />
        </ControlRow>
        <ControlRow title="Apps erfassen" text={appsRowText(overview)}>
          <Button variant="ghost" onClick={() => onNavigate({ name: 'apps' })}>
            Apps verwalten
          </Button>
          <Toggle
            label="Apps erfassen"
            checked={overview?.enabled ?? false}
            disabled={busy !== null || !overview}
            onChange={(enabled) =>
              void run('apps', async () => {
                await api.setAppTracking(enabled);
              }).then(() => apps.reload())
            }
          />
        </ControlRow>
      </SettingsSection>

      <SettingsSection title="Steam Bibliotheken" intro="Ein Spiel gilt als gestartet, sobald ein Programm aus seinem Installationsordner läuft.">
        <FactRow label="Steam" value={info.steamPath ? <span className="selectable">{info.steamPath}</span> : <StatusPill tone="warning">Nicht gefunden</StatusPill>} />
        <FactRow
          label="Bibliotheken"
          note={info.lastScanAt != null ? `Zuletzt eingelesen ${formatDateTime(info.lastScanAt)}` : undefined}
          value={
            info.libraries.length === 0 ? (
              'Keine gefunden'
            ) : (
              <ul className="settings-libraries">
                {info.libraries.map((lib) => (
                  <li key={lib.path}>
                    <span className="selectable">{lib.path}</span>{' '}
                    {lib.exists ? (
                      <span className="settings-muted">· {formatCount(lib.gameCount, 'Spiel', 'Spiele')}</span>
                    ) : (
                      <StatusPill tone="warning">nicht erreichbar</StatusPill>
                    )}
                  </li>
                ))}
              </ul>
            )
          }
        />
        {info.scanWarnings.map((w, i) => (
          <div className="set-row settings-row-alert" key={i}>
            <Alert tone="warning">
              <span className="selectable">{w}</span>
            </Alert>
          </div>
        ))}
        <FactRow
          label="Prüfung"
          value={`Alle ${info.pollIntervalSeconds} Sekunden${lastPoll != null ? ` · zuletzt ${formatDateTime(lastPoll)}` : ''}`}
        />
        <ControlRow
          title="Neu einlesen"
          text="Liest die Ordner von Steam neu ein, zum Beispiel nach einer Installation auf einem anderen Laufwerk, und aktualisiert Namen und Cover."
        >
          <Button
            icon={RefreshCw}
            loading={busy === 'rescan'}
            disabled={busy !== null}
            onClick={() => void run('rescan', async () => rescanNotice((await api.rescanGames()) as RescanReport))}
          >
            Neu einlesen
          </Button>
          <Button
            variant="ghost"
            icon={RotateCcw}
            loading={busy === 'refresh'}
            disabled={busy !== null}
            onClick={() => void run('refresh', async () => refreshNotice(Number(await api.refreshGameData()) || 0))}
          >
            Spieldaten aktualisieren
          </Button>
        </ControlRow>
      </SettingsSection>
    </>
  );
}
