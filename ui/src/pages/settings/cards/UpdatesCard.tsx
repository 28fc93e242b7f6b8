// Updates: the installed version, a check on demand, the automatic check and what a check found.
// The state lives in the page-wide update store the sidebar notice and the dialog share.
import { RefreshCw } from 'lucide-react';
import { Alert, Toggle } from '../../../components';
import { Button } from '../../../components/ui';
import { ControlRow, SettingsSection } from '../../../settings/Settings';
import { useUpdate } from '../../../update';

function checkText(appVersion: string, available: string | null, checking: boolean): string {
  if (checking) return `Installiert: Version ${appVersion}. Suche nach Updates …`;
  if (available) return `Installiert: Version ${appVersion}. Version ${available} ist verfügbar.`;
  return `Installiert: Version ${appVersion}.`;
}

export function UpdatesCard({ appVersion }: { appVersion: string }) {
  const update = useUpdate();
  const status = update.status;
  const available = status?.available?.version ?? null;
  const busy = !status || status.checking || update.installing;
  return (
    <SettingsSection
      title="Updates"
      intro="Neue Versionen kommen direkt in der App an. Jedes Update ist signiert und wird vor der Installation geprüft."
    >
      <ControlRow title="Nach Updates suchen" text={checkText(appVersion, available, status?.checking === true)}>
        {available ? (
          <Button icon={RefreshCw} disabled={update.installing} onClick={update.openDialog}>
            Update ansehen
          </Button>
        ) : (
          <Button icon={RefreshCw} disabled={busy} onClick={() => void update.check()}>
            Jetzt prüfen
          </Button>
        )}
      </ControlRow>
      <ControlRow
        title="Automatisch prüfen"
        text="Prüft beim Start und alle paar Stunden. Dabei wird nur die Versionsnummer abgefragt, es werden keine Daten über dich gesendet."
      >
        <Toggle
          label="Automatisch nach Updates suchen"
          checked={status?.autoCheck ?? false}
          disabled={!status}
          onChange={(enabled) => void update.setAutoCheck(enabled)}
        />
      </ControlRow>
      {update.shownError && (
        <Alert tone="error" title="Update-Prüfung fehlgeschlagen">
          {update.shownError}
        </Alert>
      )}
    </SettingsSection>
  );
}
