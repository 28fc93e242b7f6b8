// Draws a crosshair configuration as a vector image around the centre of its box. The overlay
// window draws it at extent 256 in a 256-pixel window, so one unit is one physical pixel.
import { memo } from 'react';
import { effectiveGap, hasCircle, hasDot, type CrosshairConfig } from './model';

type Rect = [number, number, number, number];

const SHADOW = 'drop-shadow(0 0 1.5px rgba(0,0,0,0.9)) drop-shadow(0 1px 2px rgba(0,0,0,0.6))';

function arms(c: CrosshairConfig): Rect[] {
  const t = c.thickness;
  if (c.shape === 'circleDot') {
    const r = c.circleRadius;
    return [
      [-r, -t / 2, 2 * r, t],
      [-t / 2, -r, t, 2 * r],
    ];
  }
  if (c.shape === 'dot' || c.shape === 'circle') return [];
  const g = effectiveGap(c);
  const s = c.size;
  const right: Rect = [g, -t / 2, s, t];
  const left: Rect = [-g - s, -t / 2, s, t];
  const bottom: Rect = [-t / 2, g, t, s];
  const top: Rect = [-t / 2, -g - s, t, s];
  return c.shape === 't' ? [right, left, bottom] : [right, left, bottom, top];
}

export const CrosshairGraphic = memo(function CrosshairGraphic({
  config,
  extent = 256,
  className,
}: {
  config: CrosshairConfig;
  extent?: number;
  className?: string;
}) {
  const c = config;
  const w = c.outline || c.shape === 'crossOutline' ? c.outlineThickness : 0;
  const d = c.shape === 'dot' ? (c.dotSize % 2 === 1 ? 0.5 : 0) : c.thickness % 2 === 1 ? 0.5 : 0;
  const rects = arms(c);
  const dot = hasDot(c.shape);
  const ring = hasCircle(c.shape);
  const half = extent / 2;
  return (
    <svg
      className={className}
      viewBox={`${-half} ${-half} ${extent} ${extent}`}
      width="100%"
      height="100%"
      style={{ display: 'block', overflow: 'visible' }}
      shapeRendering="crispEdges"
      aria-hidden="true"
      data-shape={c.shape}
    >
      <g opacity={c.opacity} style={c.shadow ? { filter: SHADOW } : undefined} transform={d ? `translate(${d} ${d})` : undefined}>
        {w > 0 && (
          <g data-part="outline">
            {rects.map(([x, y, rw, rh], i) => (
              <rect key={i} x={x - w} y={y - w} width={rw + 2 * w} height={rh + 2 * w} fill={c.outlineColor} />
            ))}
            {dot && <circle cx={0} cy={0} r={c.dotSize / 2 + w} fill={c.outlineColor} shapeRendering="geometricPrecision" />}
            {ring && (
              <circle cx={0} cy={0} r={c.circleRadius} fill="none" stroke={c.outlineColor} strokeWidth={c.thickness + 2 * w} shapeRendering="geometricPrecision" />
            )}
          </g>
        )}
        {rects.map(([x, y, rw, rh], i) => (
          <rect key={i} data-part="arm" x={x} y={y} width={rw} height={rh} fill={c.color} />
        ))}
        {dot && <circle data-part="dot" cx={0} cy={0} r={c.dotSize / 2} fill={c.color} shapeRendering="geometricPrecision" />}
        {ring && (
          <circle data-part="ring" cx={0} cy={0} r={c.circleRadius} fill="none" stroke={c.color} strokeWidth={c.thickness} shapeRendering="geometricPrecision" />
        )}
      </g>
    </svg>
  );
});
