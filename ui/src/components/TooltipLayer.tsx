// The one tooltip of the window: any element with `data-tip` shows that text after a short hover
// or keyboard focus. The label lives in a fixed layer above everything, so scroll areas, clipped
// rows and the window edge never cut it, and it goes as soon as its element does.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';

export const TIP_DELAY_MS = 250;
const EDGE = 6;

interface Tip {
  text: string;
  side: string | null;
  anchor: DOMRect;
}

function tipTarget(node: EventTarget | null): HTMLElement | null {
  return node instanceof Element ? (node.closest('[data-tip]') as HTMLElement | null) : null;
}

function keyboardFocus(el: Element): boolean {
  try {
    return el.matches(':focus-visible');
  } catch {
    return true;
  }
}

/** Where the label goes: below (default), to the right or above its element, kept inside the window. */
export function placeTip(anchor: DOMRect, side: string | null, width: number, height: number, view: { width: number; height: number }) {
  let left: number;
  let top: number;
  if (side === 'right') {
    left = anchor.right + 10;
    top = anchor.top + anchor.height / 2 - height / 2;
  } else {
    left = anchor.left + anchor.width / 2 - width / 2;
    const below = anchor.bottom + 8;
    const above = anchor.top - 8 - height;
    const fitsBelow = below + height <= view.height - EDGE;
    top = side === 'top' ? (above >= EDGE ? above : below) : fitsBelow || above < EDGE ? below : above;
  }
  left = Math.min(Math.max(EDGE, left), Math.max(EDGE, view.width - EDGE - width));
  top = Math.min(Math.max(EDGE, top), Math.max(EDGE, view.height - EDGE - height));
  return { left, top };
}

export function TooltipLayer() {
  const [tip, setTip] = useState<Tip | null>(null);
  const labelRef = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);

  useEffect(() => {
    let anchor: HTMLElement | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let observer: MutationObserver | null = null;

    const hide = () => {
      clearTimeout(timer);
      observer?.disconnect();
      observer = null;
      anchor = null;
      setTip(null);
    };
    const show = () => {
      if (!anchor || !anchor.isConnected || !anchor.dataset.tip) return hide();
      setTip({ text: anchor.dataset.tip, side: anchor.dataset.tipSide ?? null, anchor: anchor.getBoundingClientRect() });
      // Follow the element: a changed text is shown, a removed element takes its label along.
      observer?.disconnect();
      observer = new MutationObserver(() => {
        if (!anchor) return;
        if (!anchor.isConnected || !anchor.dataset.tip) hide();
        else setTip((t) => (t && t.text !== anchor!.dataset.tip ? { ...t, text: anchor!.dataset.tip! } : t));
      });
      observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-tip'] });
    };
    const schedule = (el: HTMLElement) => {
      if (el === anchor) return;
      hide();
      anchor = el;
      timer = setTimeout(show, TIP_DELAY_MS);
    };

    const onOver = (e: MouseEvent) => {
      const el = tipTarget(e.target);
      if (el) schedule(el);
      else if (anchor && document.activeElement !== anchor) hide();
    };
    const onOut = (e: MouseEvent) => {
      if (anchor && !anchor.contains(e.relatedTarget as Node | null) && document.activeElement !== anchor) hide();
    };
    const onFocusIn = (e: FocusEvent) => {
      const el = tipTarget(e.target);
      if (el && el === e.target && keyboardFocus(el)) schedule(el);
      else if (anchor) hide();
    };
    const onFocusOut = (e: FocusEvent) => {
      if (anchor && e.target === anchor) hide();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && anchor) hide();
    };
    // Scrolling what holds the element would leave the label behind; other scrolling does not.
    const onScroll = (e: Event) => {
      const t = e.target;
      if (anchor && (t === document || (t instanceof Node && t.contains(anchor)))) hide();
    };

    document.addEventListener('mouseover', onOver, true);
    document.addEventListener('mouseout', onOut, true);
    document.addEventListener('focusin', onFocusIn, true);
    document.addEventListener('focusout', onFocusOut, true);
    document.addEventListener('mousedown', hide, true);
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', hide);
    window.addEventListener('blur', hide);
    return () => {
      hide();
      document.removeEventListener('mouseover', onOver, true);
      document.removeEventListener('mouseout', onOut, true);
      document.removeEventListener('focusin', onFocusIn, true);
      document.removeEventListener('focusout', onFocusOut, true);
      document.removeEventListener('mousedown', hide, true);
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', hide);
      window.removeEventListener('blur', hide);
    };
  }, []);

  useLayoutEffect(() => {
    const el = labelRef.current;
    if (!tip || !el) {
      setPos(null);
      return;
    }
    setPos(placeTip(tip.anchor, tip.side, el.offsetWidth, el.offsetHeight, { width: window.innerWidth, height: window.innerHeight }));
  }, [tip]);

  if (!tip) return null;
  return (
    <div
      ref={labelRef}
      className={'tip' + (tip.side === 'right' ? ' tip-right' : '')}
      role="tooltip"
      style={pos ? { left: pos.left, top: pos.top } : { left: 0, top: 0, visibility: 'hidden' }}
    >
      {tip.text}
    </div>
  );
}
