// The frameless window's own title bar: back button, search, tracking pill, window buttons.
import { useEffect, useRef, type FormEvent } from 'react';
import { ChevronLeft, Search, X } from 'lucide-react';
import { dragRegion } from '../bridge';
import { WindowControls } from '../tracking/WindowControls';
import { TrackingPill } from './TrackingPill';
import type { Navigate } from './pages';

export interface TitleBarProps {
  query: string;
  setQuery: (query: string) => void;
  onSubmit: () => void;
  back?: { label: string; onClick: () => void } | null;
  onNavigate: Navigate;
}

export function TitleBar({ query, setQuery, onSubmit, back, onNavigate }: TitleBarProps) {
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
      const key = e.key.toLowerCase();
      if (key !== 'f' && key !== 'k') return;
      e.preventDefault();
      inputRef.current?.focus();
      inputRef.current?.select();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit();
  };

  return (
    <header className="titlebar" {...dragRegion}>
      <div className="titlebar-left" {...dragRegion}>
        {back && (
          <button type="button" className="titlebar-back" onClick={back.onClick}>
            <ChevronLeft size={16} aria-hidden />
            {back.label}
          </button>
        )}
      </div>
      <form className="search" role="search" onSubmit={submit}>
        <Search size={14} className="search-icon" aria-hidden />
        <input
          ref={inputRef}
          className="search-input"
          type="text"
          value={query}
          placeholder="Spiele suchen …"
          aria-label="Spiele suchen"
          spellCheck={false}
          autoComplete="off"
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.preventDefault();
              setQuery('');
              e.currentTarget.blur();
            }
          }}
        />
        {query ? (
          <button type="button" className="search-clear" aria-label="Suche leeren" onClick={() => setQuery('')}>
            <X size={13} aria-hidden />
          </button>
        ) : (
          <kbd className="search-hint" aria-hidden>
            Strg F
          </kbd>
        )}
      </form>
      <div className="titlebar-right" {...dragRegion}>
        <TrackingPill onNavigate={onNavigate} />
        <span className="titlebar-divider" aria-hidden />
        <WindowControls />
      </div>
    </header>
  );
}
