// A clock's own text: only this part of the page renders again each second.
import { useRef, type ReactNode } from 'react';
import { useNow } from './hooks';
import './ticking.css';

/**
 * A text is laid out in a box of its own that takes the size of the same text with each digit a
 * 0 (the clocks use tabular figures, so the width matches): a tick then lays out and repaints
 * only the text. Without it, drawn on the CPU, each tick repainted the card or bar around it.
 */
export function Ticking({ children, enabled = true, interval = 1000 }: { children: (now: number) => ReactNode; enabled?: boolean; interval?: number }) {
  const box = useRef<HTMLSpanElement>(null);
  // Laid out at once, each clock alone: the engine lays out one box by itself, but two changed
  // boxes in one pass make it lay out and repaint the whole page.
  const now = useNow(interval, enabled, () => box.current?.getBoundingClientRect());
  const content = children(now);
  if (typeof content !== 'string') return <>{content}</>;
  return (
    <span className="ticking" data-size={content.replace(/\d/g, '0')}>
      <span className="ticking-text" ref={box}>{content}</span>
    </span>
  );
}
