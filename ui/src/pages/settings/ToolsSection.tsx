// Gaming tools: clips and the crosshair overlay, each in its own card.
import type { Navigate } from '../../shell/pages';
import { ClipsCard } from './cards/ClipsCard';
import { CrosshairCard } from './cards/CrosshairCard';

export function ToolsSection({ onNavigate }: { onNavigate: Navigate }) {
  return (
    <>
      <ClipsCard onNavigate={onNavigate} />
      <CrosshairCard onNavigate={onNavigate} />
    </>
  );
}
