// The product, its updates and where to get help.
import { ExternalLink, FolderOpen } from 'lucide-react';
import { api, errorText } from '../../bridge';
import { useAsync } from '../../components/hooks';
import { SLOGAN } from '../../components/marks';
import { Button } from '../../components/ui';
import { ControlRow, FactRow, SettingsSection } from '../../settings/Settings';
import { CommunityButton } from '../../shell/community';
import { UpdatesCard } from './cards/UpdatesCard';
import type { Notice } from './settings';
import type { AppLinks, SettingsInfo } from './types';

export function AboutSection({ info, setNotice }: { info: SettingsInfo; setNotice: (notice: Notice | null) => void }) {
  const links = useAsync(() => api.appLinks() as Promise<AppLinks>, []);
  const data = links.error ? undefined : links.data;
  const fail = (e: unknown) => setNotice({ tone: 'error', text: errorText(e) });

  const developer = data?.websiteUrl ? (
    <button type="button" className="link-button" onClick={() => api.openWebsite().catch(fail)}>
      {data.websiteLabel}
      <ExternalLink size={12} aria-hidden />
    </button>
  ) : (
    data?.websiteLabel || '–'
  );

  return (
    <>
      <SettingsSection
        title="Quellarc"
        intro={`${SLOGAN} Automatisches Tracking deiner Spiele auf Steam, Epic Games und PlayStation, entwickelt von Tavrenco.`}
      >
        <FactRow label="Version" value={`Quellarc ${info.appVersion}`} />
        <FactRow label="Entwickelt von" value={developer} />
      </SettingsSection>
      <UpdatesCard />
      <SettingsSection title="Community und Support" intro="Fragen, Feedback und Austausch mit anderen Nutzern von Quellarc.">
        <ControlRow title="Community" text="Der Discord Server von Quellarc für Fragen, Ideen und Neuigkeiten.">
          <CommunityButton />
        </ControlRow>
        <ControlRow
          title="Fehlerbericht"
          text="Bei Problemen hilft das Protokoll im Datenordner. Es enthält Starts, Sessions und Fehler, aber keine Passwörter oder Tokens."
        >
          <Button variant="ghost" icon={FolderOpen} disabled={info.inMemory} onClick={() => api.openDataFolder().catch(fail)}>
            Protokollordner öffnen
          </Button>
        </ControlRow>
      </SettingsSection>
    </>
  );
}
