// The community link: opens the Discord invitation when the build has one,
// else explains how to set it up.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { ExternalLink } from 'lucide-react';
import { api, errorText } from '../bridge';
import { Button, Modal } from '../components/ui';

export interface CommunityLink {
  configured: boolean;
  open: () => void;
  dialog: ReactNode;
}

export function useCommunityLink(): CommunityLink {
  const [configured, setConfigured] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const closeRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    let alive = true;
    api.discordStatus().then(
      (s) => alive && setConfigured(s?.communityConfigured === true),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  const open = () => {
    if (!configured) {
      setDialogOpen(true);
      return;
    }
    setError(null);
    api.openCommunity().catch((e: unknown) => {
      setError(errorText(e));
      setDialogOpen(true);
    });
  };

  const dialog = (
    <Modal
      open={dialogOpen}
      title="Communitylink noch nicht eingerichtet"
      onClose={() => setDialogOpen(false)}
      initialFocus={closeRef}
      actions={
        <Button buttonRef={closeRef} onClick={() => setDialogOpen(false)}>
          Schließen
        </Button>
      }
    >
      <p>Der Discord Server von Quellarc ist noch nicht hinterlegt, deshalb öffnet dieser Eintrag noch keinen Link.</p>
      <p>
        Für eigene Builds: Gib einen dauerhaften Discord-Einladungslink bei der Build-Option{' '}
        <code className="selectable">ORRELIN_COMMUNITY_URL</code> an. Details stehen im Abschnitt „Discord“ der README.
      </p>
      {error && <p className="community-error">{error}</p>}
    </Modal>
  );

  return { configured, open, dialog };
}

/** The settings page's button for the community link. */
export function CommunityButton() {
  const link = useCommunityLink();
  return (
    <>
      {link.configured ? (
        <Button icon={ExternalLink} onClick={link.open}>
          Discord öffnen
        </Button>
      ) : (
        <Button onClick={link.open}>Einrichtung ansehen</Button>
      )}
      {link.dialog}
    </>
  );
}
