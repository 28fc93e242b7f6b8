// A choice from a short list, drawn in the window's own look: a button showing the chosen text and
// a list that opens below it. Keyboard as a native select: arrows, Home/End, Page keys, typing the
// start of an entry, Enter or Space to choose, Escape to close without change. Focus stays on the
// button; the list marks the entry the keys point at (aria-activedescendant).
import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Check, ChevronDown } from 'lucide-react';
import type { Icon } from './ui';

export interface SelectOption<T extends string> {
  value: T;
  label: string;
}

export interface SelectProps<T extends string> {
  value: T;
  options: readonly SelectOption<T>[];
  onChange: (value: T) => void;
  /** Accessible name when no visible label names the select. */
  label?: string;
  /** Id of a visible label. */
  labelledBy?: string;
  id?: string;
  icon?: Icon;
  disabled?: boolean;
  /** `field` fills its row (dialog forms); `inline` sizes to its text (toolbars). */
  variant?: 'inline' | 'field';
  className?: string;
}

export const TYPEAHEAD_RESET_MS = 600;
const PAGE_STEP = 8;
const GAP = 4;
const LIST_MAX = 300;

const fold = (text: string) => text.toLocaleLowerCase('de-DE');

/** Index of the entry that typed text points at, searching on from `from`; -1 when none. */
export function typeaheadMatch(labels: readonly string[], typed: string, from: number): number {
  if (labels.length === 0 || typed === '') return -1;
  const text = fold(typed);
  // One letter pressed again and again steps through the entries with that first letter.
  const repeated = text.length > 1 && [...text].every((c) => c === text[0]);
  const needle = repeated ? text[0] : text;
  const start = repeated || text.length === 1 ? from + 1 : from;
  for (let i = 0; i < labels.length; i++) {
    const k = (start + i + labels.length) % labels.length;
    if (fold(labels[k]).startsWith(needle)) return k;
  }
  return -1;
}

interface Placement {
  left: number;
  minWidth: number;
  maxHeight: number;
  top?: number;
  bottom?: number;
}

function placeList(button: DOMRect): Placement {
  const below = window.innerHeight - button.bottom - GAP - 8;
  const above = button.top - GAP - 8;
  const left = Math.max(8, Math.min(button.left, window.innerWidth - 8 - button.width));
  if (below >= Math.min(LIST_MAX, 160) || below >= above) {
    return { left, minWidth: button.width, top: button.bottom + GAP, maxHeight: Math.min(LIST_MAX, Math.max(below, 80)) };
  }
  return { left, minWidth: button.width, bottom: window.innerHeight - button.top + GAP, maxHeight: Math.min(LIST_MAX, above) };
}

export function Select<T extends string>({ value, options, onChange, label, labelledBy, id, icon: IconC, disabled, variant = 'inline', className }: SelectProps<T>) {
  const ownId = useId();
  const buttonId = id ?? `${ownId}-button`;
  const listId = `${ownId}-list`;
  const optionId = (i: number) => `${ownId}-opt-${i}`;
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const [place, setPlace] = useState<Placement | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const typed = useRef({ text: '', at: 0 });

  const current = options.findIndex((o) => o.value === value);
  const shown = current >= 0 ? options[current].label : '';

  const close = useCallback(() => {
    setOpen(false);
    setPlace(null);
  }, []);

  const openAt = (index: number) => {
    if (disabled || options.length === 0) return;
    setActive(Math.max(0, Math.min(options.length - 1, index)));
    setOpen(true);
  };

  const choose = (index: number) => {
    close();
    const picked = options[index];
    if (picked && picked.value !== value) onChange(picked.value);
  };

  // The list follows its button while open (a dialog still rising into place moves it).
  useLayoutEffect(() => {
    if (!open) return;
    let frame = 0;
    let last = '';
    const follow = () => {
      const r = buttonRef.current?.getBoundingClientRect();
      if (r) {
        const key = `${r.left} ${r.top} ${r.width} ${r.height}`;
        if (key !== last) {
          last = key;
          setPlace(placeList(r));
        }
      }
      frame = requestAnimationFrame(follow);
    };
    follow();
    return () => cancelAnimationFrame(frame);
  }, [open]);

  // Keep the pointed-at entry in sight.
  useEffect(() => {
    if (!open) return;
    const el = document.getElementById(`${ownId}-opt-${active}`);
    el?.scrollIntoView?.({ block: 'nearest' });
  }, [open, active, place, ownId]);

  // A press elsewhere, a resize or a scroll that moves the button closes the list.
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (!buttonRef.current?.contains(t) && !listRef.current?.contains(t)) close();
    };
    // Only a scroll that moves the button leaves the list misplaced.
    const onScroll = (e: Event) => {
      const t = e.target;
      if (t === document || (t instanceof Node && buttonRef.current && t.contains(buttonRef.current))) close();
    };
    document.addEventListener('mousedown', onDown, true);
    document.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', close);
    window.addEventListener('blur', close);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      document.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', close);
      window.removeEventListener('blur', close);
    };
  }, [open, close]);

  useEffect(() => {
    if (disabled && open) close();
  }, [disabled, open, close]);

  const typeahead = (key: string): boolean => {
    const now = Date.now();
    const t = typed.current;
    t.text = now - t.at > TYPEAHEAD_RESET_MS ? key : t.text + key;
    t.at = now;
    const from = open ? active : Math.max(current, 0);
    const hit = typeaheadMatch(
      options.map((o) => o.label),
      t.text,
      from,
    );
    if (hit < 0) return false;
    if (open) setActive(hit);
    else openAt(hit);
    return true;
  };

  const typing = () => Date.now() - typed.current.at <= TYPEAHEAD_RESET_MS && typed.current.text !== '';

  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (disabled) return;
    const last = options.length - 1;
    const printable = e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey;
    if (!open) {
      switch (e.key) {
        case 'ArrowDown':
        case 'ArrowUp':
        case 'Enter':
          e.preventDefault();
          openAt(current >= 0 ? current : 0);
          return;
        case ' ':
          e.preventDefault();
          if (typing()) typeahead(' ');
          else openAt(current >= 0 ? current : 0);
          return;
        case 'Home':
          e.preventDefault();
          openAt(0);
          return;
        case 'End':
          e.preventDefault();
          openAt(last);
          return;
        default:
          if (printable) {
            e.preventDefault();
            typeahead(e.key);
          }
          return;
      }
    }
    switch (e.key) {
      case 'ArrowDown':
        e.preventDefault();
        if (e.altKey) choose(active);
        else setActive((a) => Math.min(last, a + 1));
        return;
      case 'ArrowUp':
        e.preventDefault();
        if (e.altKey) choose(active);
        else setActive((a) => Math.max(0, a - 1));
        return;
      case 'Home':
        e.preventDefault();
        setActive(0);
        return;
      case 'End':
        e.preventDefault();
        setActive(last);
        return;
      case 'PageDown':
        e.preventDefault();
        setActive((a) => Math.min(last, a + PAGE_STEP));
        return;
      case 'PageUp':
        e.preventDefault();
        setActive((a) => Math.max(0, a - PAGE_STEP));
        return;
      case 'Enter':
        e.preventDefault();
        choose(active);
        return;
      case ' ':
        e.preventDefault();
        if (typing()) typeahead(' ');
        else choose(active);
        return;
      case 'Escape':
        // Only the list closes; a dialog around the select stays open.
        e.preventDefault();
        e.stopPropagation();
        e.nativeEvent.stopImmediatePropagation();
        close();
        return;
      case 'Tab':
        choose(active);
        return;
      default:
        if (printable) {
          e.preventDefault();
          typeahead(e.key);
        }
    }
  };

  let list: ReactNode = null;
  if (open) {
    list = createPortal(
      <div
        ref={listRef}
        id={listId}
        className="select-list"
        role="listbox"
        aria-label={label}
        aria-labelledby={label ? undefined : labelledBy}
        style={
          place
            ? { left: place.left, minWidth: place.minWidth, maxHeight: place.maxHeight, top: place.top, bottom: place.bottom }
            : { visibility: 'hidden', left: 0, top: 0 }
        }
        // The button keeps the focus while the pointer picks.
        onMouseDown={(e) => e.preventDefault()}
      >
        {options.map((o, i) => (
          <div
            key={o.value}
            id={optionId(i)}
            role="option"
            aria-selected={i === current}
            className={'select-option' + (i === active ? ' is-active' : '') + (i === current ? ' is-current' : '')}
            onMouseMove={() => i !== active && setActive(i)}
            onClick={() => {
              choose(i);
              buttonRef.current?.focus();
            }}
          >
            <Check size={14} strokeWidth={2.2} className="select-check" aria-hidden />
            <span className="select-option-text">{o.label}</span>
          </div>
        ))}
      </div>,
      document.body,
    );
  }

  return (
    <>
      <button
        ref={buttonRef}
        id={buttonId}
        type="button"
        role="combobox"
        className={'select' + (variant === 'field' ? ' select-field' : '') + (open ? ' is-open' : '') + (className ? ` ${className}` : '')}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={open ? optionId(active) : undefined}
        aria-label={label}
        aria-labelledby={label ? undefined : labelledBy}
        disabled={disabled}
        onClick={() => (open ? close() : openAt(current >= 0 ? current : 0))}
        onKeyDown={onKeyDown}
        onBlur={() => open && close()}
      >
        {IconC && <IconC size={13} className="select-icon" aria-hidden />}
        <span className="select-value">{shown}</span>
        <ChevronDown size={14} className="select-chevron" aria-hidden />
      </button>
      {list}
    </>
  );
}
