// What is stored on this PC, every connection to the outside with its live state, and how
// tracking works. Changes nothing itself.
import { useState } from 'react';
import { ChevronDown } from 'lucide-react';
import { api, type DiscordStatus } from '../../bridge';
import { formatBytes, formatCount, formatDateTime } from '../../components/format';
import { useAsync } from '../../components/hooks';
import { PlatformMark } from '../../components/marks';
import { Alert, Button, PageHeader, Skeleton, StatusPill } from '../../components/ui';
import type { PageProps } from '../../shell/pages';
import { FactRow, SettingsSection } from '../../settings/Settings';
import { useTracking } from '../../tracking/TrackingContext';
import { useUpdateAutoCheck } from '../settings/available';
import type { SettingsInfo } from '../settings/types';
import { connectionRows } from './privacy';
import './privacy.css';

export function PrivacyPage({ onNavigate }: PageProps) {
  const { dataVersion, psn } = useTracking();
  const info = useAsync(() => api.settingsInfo() as Promise<SettingsInfo>, [dataVersion]);
  const discord = useAsync(() => api.discordStatus(), [dataVersion]);
  const platforms = useAsync(() => api.platforms(), [dataVersion]);
  const updates = useUpdateAutoCheck();
  const psnConnected = psn?.connected === true;

  const header = (
    <PageHeader
      title="Datenschutz & Transparenz"
      subtitle="Deine Spielzeiten bleiben auf diesem PC. Hier steht, was Quellarc speichert und wann es mit wem spricht."
    />
  );
  if (!info.data) {
    return (
      <div className="privacy-page">
        {header}
        {info.error ? (
          <Alert tone="error">
            <span className="selectable">{info.error}</span>
          </Alert>
        ) : (
          <Skeleton height={400} />
        )}
      </div>
    );
  }

  const data = info.data;
  const epic = (platforms.error ? undefined : platforms.data?.epic) as { detected?: boolean } | undefined;
  const discordStatus = discord.error ? undefined : (discord.data as DiscordStatus | undefined);
  const rows = connectionRows({
    onlineMetadata: data.onlineMetadata,
    epicDetected: epic?.detected === true,
    psnConnected,
    discordEnabled: discordStatus?.enabled === true,
    discordConfigured: discordStatus?.configured !== false,
    updateAutoCheck: updates.autoCheck,
    updatesConfigured: updates.configured,
  });

  return (
    <div className="privacy-page">
      {header}
      {info.error && (
        <Alert tone="error">
          <span className="selectable">{info.error}</span>
        </Alert>
      )}
      <StoredData info={data} psnConnected={psnConnected} />
      <SettingsSection title="Verbindungen nach außen" intro="Die vollständige Liste. Dein Spielverlauf wird an niemanden übertragen.">
        <div className="privacy-table" role="table" aria-label="Verbindungen nach außen">
          <div className="privacy-tr privacy-thead" role="row">
            <span role="columnheader">Dienst</span>
            <span role="columnheader">Wozu</span>
            <span role="columnheader">Übertragen wird</span>
            <span role="columnheader">Status</span>
          </div>
          {rows.map((r) => (
            <div className="privacy-tr" role="row" key={r.service} data-service={r.service}>
              <span role="cell" className="privacy-service">
                {r.mark ? <PlatformMark platform={r.mark} variant="tile" size={22} /> : <span className="privacy-mark-space" aria-hidden />}
                <strong>{r.service}</strong>
              </span>
              <span role="cell">{r.purpose}</span>
              <span role="cell" className="privacy-sent">
                {r.sent}
              </span>
              <span role="cell" className="privacy-status">
                {r.active ? <StatusPill tone="success">Aktiv</StatusPill> : <StatusPill tone="neutral">Aus</StatusPill>}
                <span className="privacy-condition">{r.condition}</span>
              </span>
            </div>
          ))}
        </div>
        <p className="privacy-after">
          Alles andere liest Quellarc lokal: deine Spiele von Steam und Epic aus den Installationsdaten der Launcher, laufende Spiele aus der Prozessliste des Systems.
        </p>
      </SettingsSection>
      <SettingsSection title="So funktioniert das Tracking" intro="Automatisch, ohne dass du etwas starten musst.">
        <div className="privacy-explainer">
          <p>
            <strong>Am PC:</strong> Quellarc schaut alle paar Sekunden, welche Programme laufen. Läuft ein Spiel aus deiner Bibliothek von Steam oder Epic, beginnt eine Session.
            Sie endet, wenn das Spiel geschlossen wird. Die Launcher selbst zählen nie als Spiel.
          </p>
          <p>
            <strong>Auf der PlayStation:</strong> Bei verbundenem Konto fragt Quellarc etwa einmal pro Minute bei Sony nach, was du spielst. Diese Sessions sind deshalb auf etwa
            eine Minute genau.
          </p>
          <p>
            <strong>Erkennung von Inaktivität (AFK):</strong> Wenn du sie einschaltest, prüft Quellarc nur, wann du zuletzt Maus oder Tastatur benutzt hast, aber nie, was du tippst
            oder klickst.
          </p>
        </div>
      </SettingsSection>
      <SettingsSection title="Deine Kontrolle" intro="Pausieren, exportieren oder löschen, jederzeit.">
        <div className="privacy-control">
          <p>Tracking pausieren, Daten exportieren und Spielzeiten löschen findest du gesammelt in den Einstellungen.</p>
          <div className="privacy-buttons">
            <Button onClick={() => onNavigate({ name: 'settings', section: 'data' })}>Zu Daten &amp; Datenschutz</Button>
            <Button variant="ghost" onClick={() => onNavigate({ name: 'accounts' })}>
              Konten verwalten
            </Button>
          </div>
        </div>
      </SettingsSection>
    </div>
  );
}

function StoredData({ info, psnConnected }: { info: SettingsInfo; psnConnected: boolean }) {
  const [details, setDetails] = useState(false);
  return (
    <SettingsSection title="Was gespeichert wird" intro="Alles liegt lokal. Quellarc hat kein Konto, keine Telemetrie und lädt deine Daten nirgendwo hoch.">
      <FactRow
        label="Spielzeiten"
        value={info.inMemory ? 'Nur im Arbeitsspeicher (Start ohne Speicherung)' : formatCount(info.storedSessions, 'Session', 'Sessions')}
        note="Beginn, Ende, Dauer, Spiel und Plattform. Keine Inhalte aus Spielen, keine Screenshots."
      />
      <FactRow label="Spielebibliothek" value={`${formatBytes(info.imageCacheBytes)} Cover`} note="Namen, Installationsordner, Cover und Storeinfos deiner Spiele." />
      <FactRow
        label="App-Zeiten"
        value="Unter Apps"
        note="Nur wenn eingeschaltet und nur für Apps in deiner Liste: Beginn, Ende und Dauer. Fenstertitel werden nie gespeichert."
      />
      <FactRow
        label="Clips"
        value="Unter Clips"
        note="Nur wenn eingeschaltet: Während ein Spiel läuft, hält ein Puffer die letzten Sekunden deines Spielbildschirms bereit und wird laufend überschrieben. Gespeichert wird nur, was du per Hotkey sicherst, als Videodatei in deinem Clip-Ordner. Nichts wird hochgeladen."
      />
      {psnConnected && (
        <FactRow
          label="Anmeldung bei PlayStation"
          value="Schlüsselbund des Systems"
          note="Nur ein Anmeldetoken, nie dein Passwort. Geschützt vom System, gelöscht beim Trennen."
        />
      )}
      {!info.inMemory && (
        <FactRow
          label="Sicherung"
          value={info.backupAt != null ? `Zuletzt ${formatDateTime(info.backupAt)}` : 'Noch keine'}
          note="Eine Kopie deiner Daten, höchstens einmal täglich erneuert."
        />
      )}
      <FactRow label="Protokoll" value="Lokal" note="Starts, Sessions und Fehler für die Fehlersuche. Keine Passwörter oder Tokens. Höchstens 2 MB." />
      <div className="set-row privacy-details-row">
        <button type="button" className="link-button privacy-details-toggle" aria-expanded={details} onClick={() => setDetails((d) => !d)}>
          {' '}
          Technische Details
          <ChevronDown size={14} aria-hidden className="privacy-chevron" />
        </button>
        {details && (
          <dl className="privacy-details selectable">
            <dt>Datenbank</dt>
            <dd>{info.inMemory ? 'Arbeitsspeicher' : `${info.databasePath} (SQLite, ${formatBytes(info.databaseSizeBytes)})`}</dd>
            <dt>Cover</dt>
            <dd>{info.imageDir}</dd>
            {info.logPath && (
              <>
                <dt>Protokoll</dt>
                <dd>{info.logPath}</dd>
              </>
            )}
            <dt>Einstellungen</dt>
            <dd>In der Datenbank; „Mit dem System starten“ in der Autostartliste des Systems.</dd>
          </dl>
        )}
      </div>
    </SettingsSection>
  );
}
