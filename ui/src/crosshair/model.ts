// The crosshair's records as the program sends them, and the tables the pages share.

export type CrosshairShape = 'cross' | 'dot' | 'circle' | 'crossDot' | 'crossOutline' | 'circleDot' | 't';

export interface CrosshairConfig {
  shape: CrosshairShape;
  color: string;
  opacity: number;
  size: number;
  thickness: number;
  gap: number;
  dotSize: number;
  circleRadius: number;
  outline: boolean;
  outlineThickness: number;
  outlineColor: string;
  shadow: boolean;
}

export interface HotkeyInfo {
  mods: number;
  vk: number;
  label: string;
  isDefault: boolean;
}

export interface MonitorChoice {
  id: string;
  label: string;
  primary: boolean;
}

export interface CrosshairState {
  enabled: boolean;
  visible: boolean;
  config: CrosshairConfig;
  hotkey: HotkeyInfo;
  hotkeyError: string | null;
  monitor: string | null;
  monitors: MonitorChoice[];
  popupOpen: boolean;
}

export const crosshairShapes: CrosshairShape[] = ['cross', 'dot', 'circle', 'crossDot', 'crossOutline', 'circleDot', 't'];

export const crosshairShapeLabels: Record<CrosshairShape, string> = {
  cross: 'Kreuz',
  dot: 'Punkt',
  circle: 'Kreis',
  crossDot: 'Kreuz + Punkt',
  crossOutline: 'Kreuz + Kontur',
  circleDot: 'Kreis + Fadenkreuz',
  t: 'T-Form',
};

export const crosshairColors = ['#00FF88', '#00E5FF', '#FFFFFF', '#FFE600', '#FF3B6B', '#FF8A00', '#B388FF', '#000000'];

export const defaultCrosshairConfig: CrosshairConfig = {
  shape: 'cross',
  color: '#00FF88',
  opacity: 1,
  size: 6,
  thickness: 2,
  gap: 2,
  dotSize: 2,
  circleRadius: 10,
  outline: true,
  outlineThickness: 1,
  outlineColor: '#000000',
  shadow: false,
};

export interface SizeControl {
  key: 'size' | 'dotSize' | 'circleRadius';
  min: number;
  max: number;
}

/** The one size a shape's quick control edits. */
export function sizeControl(shape: CrosshairShape): SizeControl {
  if (shape === 'dot') return { key: 'dotSize', min: 1, max: 16 };
  if (shape === 'circle' || shape === 'circleDot') return { key: 'circleRadius', min: 2, max: 60 };
  return { key: 'size', min: 1, max: 30 };
}

export function effectiveGap(config: CrosshairConfig): number {
  return config.shape === 'circleDot' ? 0 : Math.min(config.gap, 8);
}

// Halves round up, as Math.round does for positive numbers.
const scaled = (value: number) => Math.max(1, Math.round(value));

/** How a shape button draws its shape: the current colours at a fixed small size. */
export function shapePreviewConfig(config: CrosshairConfig, shape: CrosshairShape, k = 1): CrosshairConfig {
  return {
    ...config,
    shape,
    opacity: 1,
    shadow: false,
    thickness: 2,
    outlineThickness: 1,
    size: scaled(7 * k),
    gap: scaled(2 * k),
    dotSize: scaled(5 * k),
    circleRadius: scaled((shape === 'circleDot' ? 13 : 11) * k),
  };
}

export const hasArms = (s: CrosshairShape) => s === 'cross' || s === 'crossDot' || s === 'crossOutline' || s === 't' || s === 'circleDot';
export const hasDot = (s: CrosshairShape) => s === 'dot' || s === 'crossDot';
export const hasCircle = (s: CrosshairShape) => s === 'circle' || s === 'circleDot';
export const outlineDrawn = (c: CrosshairConfig) => c.outline || c.shape === 'crossOutline';
