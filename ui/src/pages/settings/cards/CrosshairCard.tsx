// The crosshair overlay in the settings: the switch, its hotkey and monitor, and the way to the
// studio. Follows "crosshair-state" through the shared crosshair hook.
import { useState } from 'react';
import { Crosshair } from 'lucide-react';
import { api } from '../../../bridge';
import { Alert, Skeleton, Toggle } from '../../../components';
import { Button } from '../../../components/ui';
import { useCrosshairState } from '../../../crosshair/useCrosshairState';
import type { Navigate } from '../../../shell/pages';
import { ControlRow, FactRow, KeyCap, SettingsSection } from '../../../settings/Settings';

export function CrosshairCard({ onNavigate }: { onNavigate: Navigate }) {
  const { state, error, run } = useCrosshairState();
  const [busy, setBusy] = useState(false);

  const toggle = (enabled: boolean) => {
    setBusy(true);
    run(() => api.setCrosshairEnabled(enabled))
      .catch(() => {})
      .finally(() => setBusy(false));
  };

  const monitorLabel = state?.monitors.find((m) => m.id === state.monitor)?.label ?? 'Hauptbildschirm';

  return (
    <SettingsSection title="Crosshair" intro="Ein eigenes Fadenkreuz über jedem Spiel. Es ist ein normales Fenster und greift nicht in Spiele ein.">
      {!state ? (
        error ? <Alert tone="error">{error}</Alert> : <Skeleton height={200} />
      ) : (
        <>
          <ControlRow
            title="Crosshair Overlay"
            text={
              state.enabled
                ? 'Aktiv. Das Fadenkreuz liegt über dem Bildschirm, der Hotkey öffnet die Schnellsteuerung.'
                : 'Aus. Einschalten zeigt das Fadenkreuz und aktiviert den Hotkey.'
            }
          >
            <Toggle label="Crosshair Overlay" checked={state.enabled} disabled={busy} onChange={toggle} />
          </ControlRow>
          <FactRow
            label="Hotkey"
            value={<KeyCap>{state.hotkey.label}</KeyCap>}
            note={state.hotkeyError ?? 'Öffnet und schließt die Schnellsteuerung im Spiel. Escape schließt sie ebenfalls.'}
          />
          <FactRow label="Bildschirm" value={monitorLabel} />
          {error && <Alert tone="error">{error}</Alert>}
          <div className="set-row settings-row-actions">
            <Button variant="primary" icon={Crosshair} onClick={() => onNavigate({ name: 'crosshair' })}>
              Crosshair Studio öffnen
            </Button>
          </div>
        </>
      )}
    </SettingsSection>
  );
}
