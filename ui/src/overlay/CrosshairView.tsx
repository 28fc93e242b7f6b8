// The crosshair window: the renderer at 256 units in the 256-pixel window, nothing while the
// crosshair is off or hidden.
import { CrosshairGraphic } from '../crosshair/CrosshairGraphic';
import { useCrosshairState } from '../crosshair/useCrosshairState';

export function CrosshairView() {
  const { state } = useCrosshairState();
  if (!state || !state.enabled || !state.visible) return null;
  return (
    <div className="ov-crosshair" data-testid="overlay-crosshair">
      <CrosshairGraphic config={state.config} extent={256} />
    </div>
  );
}
