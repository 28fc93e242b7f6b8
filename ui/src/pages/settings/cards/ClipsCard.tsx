// Clips. This build has no recorder, so the card says so and keeps its switch locked.
import { Toggle } from '../../../components';
import { Button } from '../../../components/ui';
import type { Navigate } from '../../../shell/pages';
import { ControlRow, SettingsSection } from '../../../settings/Settings';
import { NOT_YET_AVAILABLE } from '../settings';

export function ClipsCard({ onNavigate }: { onNavigate: Navigate }) {
  return (
    <SettingsSection
      title="Clips"
      intro="Speichert auf Tastendruck die letzten Sekunden deines Spiels, wie ein Instant Replay. Aufgenommen wird nur, solange ein Spiel läuft."
    >
      <ControlRow title="Clips aufnehmen" text={NOT_YET_AVAILABLE}>
        <Toggle label="Clips aufnehmen" checked={false} disabled onChange={() => {}} />
      </ControlRow>
      <div className="set-row settings-row-actions">
        <Button onClick={() => onNavigate({ name: 'clips' })}>Zu den Clips</Button>
      </div>
    </SettingsSection>
  );
}
