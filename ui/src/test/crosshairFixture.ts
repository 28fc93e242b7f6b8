// A CrosshairState as the program sends it right after start-up, with changes.
import { defaultCrosshairConfig, type CrosshairConfig, type CrosshairState } from '../crosshair/model';

export const cfg = (over: Partial<CrosshairConfig> = {}): CrosshairConfig => ({ ...defaultCrosshairConfig, ...over });

export function crosshairState(over: Partial<CrosshairState> = {}): CrosshairState {
  return {
    enabled: false,
    visible: true,
    config: cfg(),
    hotkey: { mods: 0, vk: 113, label: 'F2', isDefault: true },
    hotkeyError: null,
    monitor: null,
    monitors: [{ id: 'screen', label: 'Bildschirm 1 · 1920×1080 (Hauptbildschirm)', primary: true }],
    popupOpen: false,
    ...over,
  };
}
