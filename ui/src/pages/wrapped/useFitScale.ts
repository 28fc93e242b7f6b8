// The scale at which a card of the format fits its area, following every size change of the area.
import { useEffect, useRef, useState } from 'react';
import type { CardFormat } from './wrapped';

export const INITIAL_SCALE = 0.3;

export function fitScale(areaWidth: number, areaHeight: number, format: CardFormat): number {
  if (!(areaWidth > 0) || !(areaHeight > 0)) return INITIAL_SCALE;
  return Math.min(areaWidth / format.width, areaHeight / format.height);
}

export function useFitScale(format: CardFormat) {
  const areaRef = useRef<HTMLDivElement>(null);
  const [scale, setScale] = useState(INITIAL_SCALE);
  useEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    const measure = () => setScale(fitScale(area.clientWidth, area.clientHeight, format));
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(area);
    return () => observer.disconnect();
  }, [format]);
  return { areaRef, scale };
}
