// The full-window presentation: every card for its duration, then the end screen; pauses keep
// the remaining time, and the window becoming hidden pauses by itself.
import { useCallback, useEffect, useRef, useState } from 'react';
import { ChevronLeft, ChevronRight, Pause, Play, X } from 'lucide-react';
import { Button, LogoMark } from '../../components';
import { WrappedCard } from './Cards';
import { useFitScale } from './useFitScale';
import { DURATION_MS, type CardFormat, type CardSpec } from './wrapped';
import type { WrappedReport } from './types';

export function Presentation({
  cards,
  report,
  format,
  label,
  onClose,
}: {
  cards: CardSpec[];
  report: WrappedReport;
  format: CardFormat;
  label: string;
  onClose: () => void;
}) {
  const [index, setIndex] = useState(0); // cards.length is the end screen
  const [paused, setPaused] = useState(false);
  const [remaining, setRemaining] = useState(() => (cards[0] ? DURATION_MS[cards[0].duration] : 0));
  const [run, setRun] = useState(0); // restarts the progress animation of a card
  const startedAt = useRef(performance.now());
  const ended = index >= cards.length;
  const { areaRef, scale } = useFitScale(format);

  const go = useCallback(
    (next: number) => {
      const clamped = Math.max(0, Math.min(cards.length, next));
      setIndex(clamped);
      setPaused(false);
      setRemaining(clamped < cards.length ? DURATION_MS[cards[clamped].duration] : 0);
      setRun((r) => r + 1);
    },
    [cards],
  );

  // The running card's timer.
  useEffect(() => {
    if (ended || paused) return;
    startedAt.current = performance.now();
    const id = window.setTimeout(() => go(index + 1), remaining);
    return () => window.clearTimeout(id);
  }, [index, paused, ended, remaining, go, run]);

  const togglePause = useCallback(() => {
    if (ended) return;
    setPaused((p) => {
      if (!p) setRemaining((r) => Math.max(0, r - (performance.now() - startedAt.current)));
      return !p;
    });
  }, [ended]);

  useEffect(() => {
    const onVisibility = () => {
      if (document.hidden && !paused && !ended) togglePause();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [paused, ended, togglePause]);

  // Keys are taken before the page sees them.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      let handled = true;
      if (e.key === 'Escape') onClose();
      else if (e.key === ' ' && !ended) togglePause();
      else if (e.key === 'ArrowRight' && !ended) go(index + 1);
      else if (e.key === 'ArrowLeft' && index > 0) go(index - 1);
      else handled = e.key === ' ' || e.key === 'ArrowRight' || e.key === 'ArrowLeft';
      if (handled) {
        e.preventDefault();
        e.stopPropagation();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [index, ended, go, togglePause, onClose]);

  const current = cards[index];
  return (
    <div className="wr-show" role="dialog" aria-modal="true" aria-label="Wrapped Präsentation">
      <div className="wr-show-progress">
        {cards.map((c, i) => (
          <div key={c.id} className="wr-show-segment">
            <div
              key={i === index ? `run-${run}` : 'still'}
              className={'wr-show-fill' + (i < index ? ' is-done' : i === index && !ended ? ' is-running' : '')}
              style={i === index && !ended ? { animationDuration: `${DURATION_MS[c.duration]}ms`, animationPlayState: paused ? 'paused' : 'running' } : undefined}
            />
          </div>
        ))}
      </div>
      <div className="wr-show-stage" ref={areaRef}>
        {ended ? (
          <div className="wr-show-end">
            <LogoMark size={64} />
            <div className="wr-show-end-title">Quellarc Wrapped</div>
            <div>Das war {label}.</div>
            <div className="wr-muted">Your Gaming. Your History.</div>
            <div className="wr-show-end-actions">
              <Button variant="primary" onClick={() => go(0)}>
                Noch einmal ansehen
              </Button>
              <Button onClick={onClose}>Schließen</Button>
            </div>
          </div>
        ) : (
          <div className="wr-scaled" style={{ width: format.width * scale, height: format.height * scale }}>
            <div style={{ transform: `scale(${scale})`, transformOrigin: 'top left' }}>
              <WrappedCard key={`${current.id}-${run}`} spec={current} report={report} format={format} />
            </div>
          </div>
        )}
      </div>
      <div className="wr-show-controls">
        <button type="button" className="wr-icon-btn" aria-label="Vorherige Karte" disabled={index === 0} onClick={() => go(index - 1)}>
          <ChevronLeft size={18} aria-hidden />
        </button>
        <button type="button" className="wr-icon-btn" aria-label={paused ? 'Fortsetzen' : 'Pausieren'} disabled={ended} onClick={togglePause}>
          {paused ? <Play size={18} aria-hidden /> : <Pause size={18} aria-hidden />}
        </button>
        <button type="button" className="wr-icon-btn" aria-label="Nächste Karte" disabled={ended} onClick={() => go(index + 1)}>
          <ChevronRight size={18} aria-hidden />
        </button>
        {/* Kept on the end screen too, empty, so the buttons stay where they were. */}
        <span className="wr-show-label">
          {!ended && (
            <>
              {index + 1} / {cards.length} · {current.label}
              {paused ? ' · pausiert' : ''}
            </>
          )}
        </span>
        <button type="button" className="wr-icon-btn wr-show-close" aria-label="Präsentation beenden" data-tip="Beenden (Esc)" onClick={onClose}>
          <X size={18} aria-hidden />
        </button>
      </div>
    </div>
  );
}
