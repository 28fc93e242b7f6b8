// Updates. This build has no updater, so the card names the installed version and keeps its
// controls locked.
import { RefreshCw } from 'lucide-react';
import { Toggle } from '../../../components';
import { Button } from '../../../components/ui';
import { ControlRow, SettingsSection } from '../../../settings/Settings';
import { NOT_YET_AVAILABLE } from '../settings';

export function UpdatesCard({ appVersion }: { appVersion: string }) {
  return (
    <SettingsSection
      title="Updates"
      intro="Neue Versionen kommen direkt in der App an. Jedes Update ist signiert und wird vor der Installation geprüft."
    >
      <ControlRow title="Nach Updates suchen" text={`Installiert: Version ${appVersion}. ${NOT_YET_AVAILABLE}`}>
        <Button icon={RefreshCw} disabled>
          Jetzt prüfen
        </Button>
      </ControlRow>
      <ControlRow
        title="Automatisch prüfen"
        text="Prüft beim Start und alle paar Stunden. Dabei wird nur die Versionsnummer abgefragt, es werden keine Daten über dich gesendet."
      >
        <Toggle label="Automatisch nach Updates suchen" checked={false} disabled onChange={() => {}} />
      </ControlRow>
    </SettingsSection>
  );
}
