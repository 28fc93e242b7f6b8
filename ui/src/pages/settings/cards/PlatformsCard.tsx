// Which platforms were found on this PC; managing them happens on the accounts page.
import { useEffect, useState } from 'react';
import { api, type PlatformsOverview, type PsnStatus } from '../../../bridge';
import { formatCount } from '../../../components/format';
import { PlatformMark } from '../../../components/marks';
import { Button, StatusPill } from '../../../components/ui';
import type { Navigate } from '../../../shell/pages';
import { FactRow, SettingsSection } from '../../../settings/Settings';
import { useTracking } from '../../../tracking/TrackingContext';
import { psnConnectionLabel } from '../../accounts/labels';

interface Overview {
  steam?: { installed?: boolean; userName?: string | null };
  epic?: { detected?: boolean; installedCount?: number };
  psn?: PsnStatus | null;
}

function platformLabel(platform: 'steam' | 'epic' | 'psn', name: string) {
  return (
    <span className="settings-platform-label">
      <PlatformMark platform={platform} variant="tile" size={22} /> {name}
    </span>
  );
}

export function PlatformsCard({ onNavigate }: { onNavigate: Navigate }) {
  const { psn } = useTracking();
  const [overview, setOverview] = useState<Overview | null>(null);

  useEffect(() => {
    let alive = true;
    api.platforms().then(
      (o: PlatformsOverview) => alive && setOverview(o as Overview),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  const steam = overview?.steam;
  const epic = overview?.epic;
  const psnLabel = psnConnectionLabel(psn ?? overview?.psn ?? null);

  return (
    <SettingsSection title="Plattformen" intro="Anmeldung, Synchronisierung und Trennen verwaltest du unter Konten.">
      <FactRow
        label={platformLabel('steam', 'Steam')}
        value={!steam ? '–' : steam.installed ? <StatusPill tone="success">Erkannt</StatusPill> : <StatusPill tone="warning">Nicht gefunden</StatusPill>}
        note={steam?.userName ? `${steam.userName} · an diesem PC angemeldet` : undefined}
      />
      <FactRow
        label={platformLabel('epic', 'Epic Games')}
        value={!epic ? '–' : epic.detected ? <StatusPill tone="success">Erkannt</StatusPill> : <StatusPill tone="neutral">Nicht gefunden</StatusPill>}
        note={epic?.detected ? formatCount(epic.installedCount ?? 0, 'installiertes Spiel', 'installierte Spiele') : undefined}
      />
      <FactRow label={platformLabel('psn', 'PlayStation')} value={<StatusPill tone={psnLabel.tone}>{psnLabel.label}</StatusPill>} />
      <div className="set-row settings-row-actions">
        <Button onClick={() => onNavigate({ name: 'accounts' })}>Konten verwalten</Button>
      </div>
    </SettingsSection>
  );
}
