// Integrations: the platforms this program reads, and Discord.
import type { Navigate } from '../../shell/pages';
import { DiscordCard } from './cards/DiscordCard';
import { PlatformsCard } from './cards/PlatformsCard';

export function IntegrationsSection({ onNavigate }: { onNavigate: Navigate }) {
  return (
    <>
      <PlatformsCard onNavigate={onNavigate} />
      <DiscordCard />
    </>
  );
}
