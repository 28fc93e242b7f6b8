// The crosshair overlay. This build has no overlay, so the card says so and keeps its switch locked.
import { Crosshair } from 'lucide-react';
import { Toggle } from '../../../components';
import { Button } from '../../../components/ui';
import type { Navigate } from '../../../shell/pages';
import { ControlRow, SettingsSection } from '../../../settings/Settings';
import { NOT_YET_AVAILABLE } from '../settings';

export function CrosshairCard({ onNavigate }: { onNavigate: Navigate }) {
  return (
    <SettingsSection title="Crosshair" intro="Ein eigenes Fadenkreuz über jedem Spiel. Es ist ein normales Fenster und greift nicht in Spiele ein.">
      <ControlRow title="Crosshair Overlay" text={NOT_YET_AVAILABLE}>
        <Toggle label="Crosshair Overlay" checked={false} disabled onChange={() => {}} />
      </ControlRow>
      <div className="set-row settings-row-actions">
        <Button variant="primary" icon={Crosshair} onClick={() => onNavigate({ name: 'crosshair' })}>
          Crosshair Studio öffnen
        </Button>
      </div>
    </SettingsSection>
  );
}
