// Discord presence. This build has no presence service, so the card shows the state of a build
// without a Discord application: the switch off and locked, and what would be shared.
import { Toggle } from '../../../components';
import { ControlRow, FactRow, SettingsSection } from '../../../settings/Settings';

export const DISCORD_PRIVACY_NOTE =
  'Sichtbar für alle, die dein Profil in Discord sehen: Spielname, Plattform, Beginn der laufenden Session, das Cover des Spiels. Keine Historie, keine Kontodaten. Quellarc spricht nur mit der Discord App auf diesem PC, ohne Anmeldung, Token oder Passwort. Das Cover wird als Bildadresse von Steam bzw. Sony übergeben und von Discord geladen.';

export function DiscordCard() {
  return (
    <SettingsSection
      title="Discord Rich Presence"
      intro="Zeigt in deinem Profil auf Discord, was du gerade spielst. Standardmäßig eingeschaltet, du kannst es jederzeit abschalten."
    >
      <ControlRow title="Rich Presence" text="Noch nicht verfügbar: Für diese Version von Quellarc ist keine Anwendung bei Discord hinterlegt.">
        <Toggle label="Discord Rich Presence" checked={false} disabled onChange={() => {}} />
      </ControlRow>
      <FactRow label="Datenschutz" value={<span className="fact-note">{DISCORD_PRIVACY_NOTE}</span>} />
    </SettingsSection>
  );
}
