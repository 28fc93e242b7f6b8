// The outside services this program may talk to, and when each is in use.
import type { BrandKey } from '../../components/format';
import { UPDATES_NOT_SET_UP } from '../../update/store';

export interface ConnectionRow {
  service: string;
  mark: BrandKey | null;
  purpose: string;
  sent: string;
  active: boolean;
  condition: string;
}

export interface ConnectionInputs {
  onlineMetadata: boolean;
  epicDetected: boolean;
  psnConnected: boolean;
  discordEnabled: boolean;
  /** False only when the build has no Discord application (a status that says so). */
  discordConfigured: boolean;
  updateAutoCheck: boolean;
  /** False only when the build has no release hosts. */
  updatesConfigured: boolean;
}

export function connectionRows(x: ConnectionInputs): ConnectionRow[] {
  const metadataSwitch = 'Abschaltbar: „Spieldaten online ergänzen“';
  return [
    { service: 'Steam', mark: 'steam', purpose: 'Fehlende Cover und Spielinfos', sent: 'Die Nummern (AppIDs) deiner Spiele von Steam', active: x.onlineMetadata, condition: metadataSwitch },
    {
      service: 'Epic Games',
      mark: 'epic',
      purpose: 'Cover deiner Spiele von Epic',
      sent: 'Nur der Abruf der Bilder. Die Adressen stammen aus dem lokalen Launcher von Epic',
      active: x.onlineMetadata && x.epicDetected,
      condition: metadataSwitch,
    },
    { service: 'PlayStation', mark: 'psn', purpose: 'Spieleliste, Trophäen, Onlinestatus', sent: 'Das Anmeldetoken deines Kontos', active: x.psnConnected, condition: 'Nur mit verbundenem Konto' },
    {
      service: 'Discord',
      mark: 'discord',
      purpose: 'Dein aktuelles Spiel in deinem Profil auf Discord',
      sent: 'Spielname, Plattform, Sessionbeginn, Spielzeit heute und gesamt, Cover. Übertragen über Discord auf diesem PC',
      active: x.discordConfigured && x.discordEnabled,
      condition: x.discordConfigured ? 'Standardmäßig an, abschaltbar' : 'Discord ist in diesem Build nicht eingerichtet.',
    },
    {
      service: 'Quellarc Website',
      mark: null,
      purpose: 'Prüfen, ob es eine neue Version gibt, und das Update laden',
      sent: 'Nur der Abruf der Versionsdatei. Das Update wird erst nach deinem Klick geladen',
      active: x.updatesConfigured && x.updateAutoCheck,
      condition: x.updatesConfigured ? 'Abschaltbar: „Automatisch prüfen“ unter Updates' : UPDATES_NOT_SET_UP,
    },
  ];
}
