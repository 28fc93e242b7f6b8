// Minimise, maximise/restore and close of the frameless window.
import { useEffect, useState, type CSSProperties } from 'react';
import { getCurrentWindow, type UnlistenFn } from '../bridge';
import './window-controls.css';

const ICON = { width: 10, height: 10, viewBox: '0 0 10 10', fill: 'none', stroke: 'currentColor', strokeWidth: 1, 'aria-hidden': true } as const;

export function WindowControls({ className, style }: { className?: string; style?: CSSProperties }) {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    const win = getCurrentWindow();
    let alive = true;
    let unlisten: UnlistenFn | null = null;
    const read = () =>
      win.isMaximized().then(
        (m) => alive && setMaximized(m),
        () => {},
      );
    read();
    win.onResized(() => void read()).then(
      (un) => (alive ? (unlisten = un) : un()),
      () => {},
    );
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);

  const win = getCurrentWindow();
  const ignore = () => {};
  const maxLabel = maximized ? 'Wiederherstellen' : 'Maximieren';
  return (
    <div className={'wc ' + (className ?? '')} style={style}>
      <button type="button" className="wc-btn" data-tip="Minimieren" aria-label="Minimieren" onClick={() => win.minimize().catch(ignore)}>
        <svg {...ICON}>
          <path d="M0 5.5h10" />
        </svg>
      </button>
      <button type="button" className="wc-btn" data-tip={maxLabel} aria-label={maxLabel} onClick={() => win.toggleMaximize().catch(ignore)}>
        {maximized ? (
          <svg {...ICON}>
            <rect x="0.5" y="2.5" width="7" height="7" />
            <path d="M2.5 2.5v-2h7v7h-2" />
          </svg>
        ) : (
          <svg {...ICON}>
            <rect x="0.5" y="0.5" width="9" height="9" />
          </svg>
        )}
      </button>
      <button type="button" className="wc-btn wc-close" data-tip="Schließen" aria-label="Schließen" onClick={() => win.close().catch(ignore)}>
        <svg {...ICON}>
          <path d="M0.5 0.5l9 9M9.5 0.5l-9 9" />
        </svg>
      </button>
    </div>
  );
}
