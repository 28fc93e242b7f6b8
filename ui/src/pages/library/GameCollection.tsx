// The library's cover grid or list, drawing only the rows near the visible part of the page
// area: thousands of cards (and their cover requests) would stall the page at every change of
// the list. The page area stays the one scroller; rows of equal height keep every offset
// computable, so a kept scroll position lands on the same titles again.
import { useCallback, useLayoutEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';
import { flushSync } from 'react-dom';
import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import type { GameEntry } from '../../bridge';
import { GameCard, GameRow } from './GameItems';
import type { View } from './library';
import type { LibraryPlace } from './place';

export const CARD_MIN_WIDTH = 156;
export const GRID_COLUMN_GAP = 22;
export const GRID_ROW_GAP = 32;
export const LIST_ROW_GAP = 2;

/** Columns of at least CARD_MIN_WIDTH in `width`, as `repeat(auto-fill, minmax(156px, 1fr))` makes them. */
export function gridColumns(width: number): number {
  return Math.max(1, Math.floor((width + GRID_COLUMN_GAP) / (CARD_MIN_WIDTH + GRID_COLUMN_GAP)));
}

const coverHeight = (width: number, columns: number) => (Math.max(0, width - GRID_COLUMN_GAP * (columns - 1)) / columns) * 1.5;

// The last widths and heights seen, so the next entry lays out at the right size at once.
const seen = { width: 0, margin: 0, cardText: 50, listRow: 72 };

const scrollerOf = (el: HTMLElement | null): HTMLElement | null => el?.closest<HTMLElement>('.page-area') ?? el?.parentElement ?? null;

export interface GameCollectionProps {
  games: readonly GameEntry[];
  view: View;
  running: ReadonlySet<number>;
  onOpen: (titleId: number) => void;
  /** Where to put the scroll position and the focus when first drawn. */
  restore: LibraryPlace | null;
  /** Called once the place is applied. */
  onRestored: () => void;
}

export function GameCollection({ games, view, running, onOpen, restore, onRestored }: GameCollectionProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const [place] = useState(restore);
  const [width, setWidth] = useState(seen.width);
  const [cardText, setCardText] = useState(seen.cardText);
  const [listRow, setListRow] = useState(seen.listRow);
  const [margin, setMargin] = useState(seen.margin);
  // The title whose card has (or is about to get) the focus stays drawn wherever it is.
  const [focusTitle, setFocusTitle] = useState<number | null>(place?.focusTitleId ?? null);
  const focusPending = useRef<{ titleId: number; preventScroll: boolean } | null>(
    place?.focusTitleId != null ? { titleId: place.focusTitleId, preventScroll: true } : null,
  );

  const columns = view === 'grid' ? gridColumns(width) : 1;
  const rows = Math.ceil(games.length / columns);
  const rowHeight = view === 'grid' ? coverHeight(width, columns) + cardText : listRow;
  const gap = view === 'grid' ? GRID_ROW_GAP : LIST_ROW_GAP;

  const focusIndex = focusTitle === null ? -1 : games.findIndex((g) => g.titleId === focusTitle);
  const focusRow = focusIndex < 0 ? -1 : Math.floor(focusIndex / columns);
  const rangeExtractor = useCallback(
    (range: Range) => {
      const indexes = defaultRangeExtractor(range);
      if (focusRow < 0 || focusRow >= range.count || indexes.includes(focusRow)) return indexes;
      return [...indexes, focusRow].sort((a, b) => a - b);
    },
    [focusRow],
  );

  // The page area scrolls; the virtualizer starts once it is known, so its first offset is the
  // area's own (or the kept one) and never a jump to the top.
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  useLayoutEffect(() => setScroller(scrollerOf(containerRef.current)), []);

  const virtualizer = useVirtualizer({
    count: rows,
    enabled: scroller !== null,
    getScrollElement: () => scroller,
    estimateSize: () => rowHeight,
    gap,
    overscan: view === 'grid' ? 1 : 3,
    scrollMargin: margin,
    rangeExtractor,
    initialOffset: () => place?.scrollTop ?? scroller?.scrollTop ?? 0,
  });

  // Width of the content box: the number of columns follows it. Read before paint, also on a
  // resize, so no frame shows the old columns stretched.
  useLayoutEffect(() => {
    const el = containerRef.current;
    if (!el) return;
    const read = () => {
      const w = el.clientWidth;
      if (w <= 0) return;
      seen.width = w;
      setWidth(w);
    };
    read();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => flushSync(read));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Where the list starts inside the scroller (the header and toolbar above it can wrap), and
  // the natural height of a row of the first drawn row, after every drawing.
  // No dependency list on purpose: every set below is guarded by a comparison.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const el = containerRef.current;
    if (!el || !scroller) return;
    const top = Math.round(el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop);
    if (top !== margin) {
      seen.margin = top;
      setMargin(top);
    }
    const row = el.firstElementChild;
    if (!row) return;
    if (view === 'grid') {
      // Below the cover: the name (with its top margin) and the meta line. The cover itself is
      // left out, a hovered one is scaled.
      let text = 0;
      for (const card of Array.from(row.querySelectorAll<HTMLElement>('.gcard'))) {
        const name = card.querySelector<HTMLElement>('.gcard-name');
        const meta = card.querySelector<HTMLElement>('.gcard-meta');
        if (!name || !meta) continue;
        const gapAbove = parseFloat(getComputedStyle(name).marginTop) || 0;
        text = Math.max(text, meta.getBoundingClientRect().bottom - name.getBoundingClientRect().top + gapAbove);
      }
      if (text > 0 && Math.abs(text - cardText) > 0.5) {
        seen.cardText = text;
        setCardText(text);
      }
    } else {
      const h = row.querySelector<HTMLElement>('.grow')?.getBoundingClientRect().height ?? 0;
      if (h > 0 && Math.abs(h - listRow) > 0.5) {
        seen.listRow = h;
        setListRow(h);
      }
    }
  });

  // A new row height or column count: every row is re-laid; the first title in view stays
  // where it was.
  const layout = useRef({ rowHeight, columns, gap });
  useLayoutEffect(() => {
    const before = layout.current;
    layout.current = { rowHeight, columns, gap };
    if (before.rowHeight === rowHeight && before.columns === columns && before.gap === gap) return;
    const pitch = before.rowHeight + before.gap;
    if (scroller && pitch > 0 && scroller.scrollTop > margin) {
      const into = (scroller.scrollTop - margin) / pitch;
      const firstTitle = Math.floor(into) * before.columns;
      const row = Math.floor(firstTitle / columns) + (into - Math.floor(into));
      virtualizer.measure();
      scroller.scrollTop = margin + row * (rowHeight + gap);
    } else {
      virtualizer.measure();
    }
  }, [rowHeight, columns, gap, margin, scroller, virtualizer]);

  // A focus asked for (by Tab past the drawn rows, or on return to the page) once its card is drawn.
  useLayoutEffect(() => {
    const pending = focusPending.current;
    if (!pending) return;
    const el = containerRef.current?.querySelector<HTMLElement>(`[data-title="${pending.titleId}"]`);
    if (!el) return;
    focusPending.current = null;
    el.focus({ preventScroll: pending.preventScroll });
  });

  useLayoutEffect(() => {
    if (restore) onRestored();
    // Only the place present at the first drawing counts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onFocus = (e: FocusEvent<HTMLDivElement>) => {
    const id = Number((e.target as HTMLElement).closest<HTMLElement>('[data-title]')?.dataset.title);
    if (Number.isFinite(id)) setFocusTitle(id);
  };
  const onBlur = (e: FocusEvent<HTMLDivElement>) => {
    if (!(e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget)) && focusPending.current === null) {
      setFocusTitle(null);
    }
  };
  // Tab walks every title in order, drawn or not; past the first or the last it leaves the list.
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'Tab' || e.altKey || e.ctrlKey || e.metaKey) return;
    const index = Number((e.target as HTMLElement).closest<HTMLElement>('[data-index]')?.dataset.index);
    if (!Number.isFinite(index)) return;
    const next = index + (e.shiftKey ? -1 : 1);
    if (next < 0 || next >= games.length) return;
    e.preventDefault();
    const titleId = games[next].titleId;
    focusPending.current = { titleId, preventScroll: false };
    setFocusTitle(titleId);
  };

  const offset = virtualizer.options.scrollMargin;
  return (
    <div
      ref={containerRef}
      className={view === 'grid' ? 'lib-vgrid' : 'lib-vlist'}
      style={{ height: virtualizer.getTotalSize() }}
      onFocus={onFocus}
      onBlur={onBlur}
      onKeyDown={onKeyDown}
    >
      {virtualizer.getVirtualItems().map((row) => {
        const first = row.index * columns;
        const slice = games.slice(first, first + columns);
        const style = { transform: `translateY(${row.start - offset}px)`, height: rowHeight };
        return view === 'grid' ? (
          <div key={row.key} className="lib-vrow lib-grid-row" style={{ ...style, gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
            {slice.map((g, i) => (
              <GameCard key={g.titleId} game={g} index={first + i} running={running.has(g.titleId)} onOpen={onOpen} />
            ))}
          </div>
        ) : (
          <div key={row.key} className="lib-vrow" style={style}>
            {slice.map((g, i) => (
              <GameRow key={g.titleId} game={g} index={first + i} count={games.length} running={running.has(g.titleId)} onOpen={onOpen} />
            ))}
          </div>
        );
      })}
    </div>
  );
}
