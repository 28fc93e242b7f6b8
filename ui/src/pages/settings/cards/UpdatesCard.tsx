// Updates: what a check found (a highlighted box while an update is available), a check on
// demand and the automatic check. The state lives in the page-wide update store the sidebar
// notice and the dialog share, so a check started here shows everywhere.
import { Download, RefreshCw } from 'lucide-react';
import type { UpdateStatus } from '../../../bridge';
import { Alert, Toggle } from '../../../components';
import { formatDateTime } from '../../../components/format';
import { Button } from '../../../components/ui';
import { ControlRow, SettingsSection } from '../../../settings/Settings';
import { UPDATES_NOT_SET_UP, splitReleaseNotes, useUpdate, type UpdateView } from '../../../update';
import './updates-card.css';

function statusLine(status: UpdateStatus): string {
  if (status.configured === false) return UPDATES_NOT_SET_UP;
  if (status.checking) return 'Suche nach Updates …';
  if (status.available) return `Version ${status.available.version} ist verfügbar.`;
  // A check that failed also sets the time; it found out nothing about newer versions.
  if (status.lastCheckedAt != null && !status.lastError)
    return `Du hast die neueste Version (${status.currentVersion}). Zuletzt geprüft: ${formatDateTime(status.lastCheckedAt)}.`;
  return `Installiert: Version ${status.currentVersion}.`;
}

function UpdateBox({ update, status }: { update: UpdateView; status: UpdateStatus }) {
  const available = status.available!;
  const notes = splitReleaseNotes(available.notes).slice(0, 4);
  return (
    <div className="update-box">
      <div className="update-box-head">
        <span className="update-box-badge">Neu</span>
        <strong className="update-box-version">Quellarc {available.version}</strong>
        <span className="update-box-current">aktuell {status.currentVersion}</span>
      </div>
      {notes.length > 0 && (
        <ul className="update-box-notes">
          {notes.map((line, i) => (
            <li key={i}>{line}</li>
          ))}
        </ul>
      )}
      <div className="update-box-actions">
        <Button variant="primary" icon={Download} disabled={update.installing} onClick={() => void update.install()}>
          Jetzt aktualisieren
        </Button>
        <Button variant="ghost" onClick={update.openDialog}>
          Alle Neuerungen
        </Button>
      </div>
      <p className="update-box-hint">Laufende Sessions werden vorher gespeichert. Danach startet Quellarc von selbst neu.</p>
    </div>
  );
}

export function UpdatesCard() {
  const update = useUpdate();
  const status = update.status;
  if (!status) return null;
  const configured = status.configured !== false;
  return (
    <SettingsSection
      title="Updates"
      intro="Neue Versionen kommen direkt in der App an. Jedes Update ist signiert und wird vor der Installation geprüft."
    >
      {configured && status.available && <UpdateBox update={update} status={status} />}
      <ControlRow title="Nach Updates suchen" text={statusLine(status)}>
        <Button
          icon={RefreshCw}
          loading={status.checking}
          disabled={!configured || update.installing}
          onClick={() => void update.check()}
        >
          Jetzt prüfen
        </Button>
      </ControlRow>
      <ControlRow
        title="Automatisch prüfen"
        text="Prüft beim Start und alle paar Stunden. Dabei wird nur die Versionsnummer abgefragt, es werden keine Daten über dich gesendet."
      >
        <Toggle
          label="Automatisch nach Updates suchen"
          checked={configured && status.autoCheck}
          disabled={!configured || update.installing}
          onChange={(enabled) => void update.setAutoCheck(enabled)}
        />
      </ControlRow>
      {update.shownError && !update.installing && (
        <div className="set-row">
          <Alert tone="error">{update.shownError}</Alert>
        </div>
      )}
    </SettingsSection>
  );
}
