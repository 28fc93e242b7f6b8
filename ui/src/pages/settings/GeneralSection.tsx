// Start and background operation: autostart and what closing the window does.
import { api } from '../../bridge';
import { Toggle } from '../../components';
import { useAsync } from '../../components/hooks';
import { ControlRow, SettingsSection } from '../../settings/Settings';
import type { AutostartState, SettingsInfo } from './types';
import { useSectionAction, type SectionContext } from './useSectionAction';

export function GeneralSection({ info, ...context }: { info: SettingsInfo } & SectionContext) {
  const { busy, run } = useSectionAction(context);
  const autostart = useAsync(() => api.autostart() as Promise<AutostartState>, []);
  const auto = autostart.data;

  return (
    <SettingsSection
      title="Start und Hintergrundbetrieb"
      intro="Damit Quellarc jede Session erfasst, muss es laufen, auch wenn das Fenster geschlossen ist."
    >
      <ControlRow
        title="Mit dem System starten"
        text={
          auto?.pointsElsewhere
            ? 'Der Eintrag für den Autostart zeigt auf eine andere Installation von Quellarc. Einmal aus und wieder einschalten, um ihn auf diese Version zu setzen.'
            : 'Quellarc startet bei der Anmeldung unsichtbar im Infobereich. So wird jedes Spiel erfasst, ohne dass du daran denken musst.'
        }
      >
        <Toggle
          label="Mit dem System starten"
          checked={auto?.enabled ?? false}
          disabled={busy !== null || !auto}
          onChange={(enabled) =>
            void run('autostart', async () => {
              await api.setAutostart(enabled);
            }).then(() => autostart.reload())
          }
        />
      </ControlRow>
      <ControlRow
        title="Beim Schließen im Infobereich weiterlaufen"
        text="Das Fenster wird nur ausgeblendet, das Tracking läuft weiter. Beenden über das Symbol im Infobereich. Ohne diese Option beendet Schließen Quellarc. Laufende Sessions werden dabei gesichert."
      >
        <Toggle
          label="Im Infobereich weiterlaufen"
          checked={info.closeToTray}
          disabled={busy !== null}
          onChange={(enabled) =>
            void run('tray', async () => {
              await api.setCloseToTray(enabled);
            })
          }
        />
      </ControlRow>
    </SettingsSection>
  );
}
