// The dialog that presents an available update with its release notes and starts it.
import { useEffect, useId, useRef } from 'react';
import { createPortal } from 'react-dom';
import { Download, Sparkles, X } from 'lucide-react';
import { Alert, Button, tabbables } from '../components/ui';
import { LogoMark } from '../components/marks';
import { formatDate } from '../components/format';
import type { UpdateView } from './store';
import { splitReleaseNotes } from './store';

/** "erschienen am …" for a publication time the page can read. */
function publishedText(date: string | null | undefined): string | null {
  if (!date) return null;
  const ms = Date.parse(date);
  return Number.isNaN(ms) ? null : ` · erschienen am ${formatDate(Math.floor(ms / 1000))}`;
}

export function UpdateDialog({ update }: { update: UpdateView }) {
  const titleId = useId();
  const dialogRef = useRef<HTMLDivElement>(null);
  const primaryRef = useRef<HTMLButtonElement>(null);
  const { status, shownError, closeDialog, install } = update;
  const available = status?.available;

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    const opener = document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : null;
    primaryRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        closeDialog();
      } else if (e.key === 'Tab') {
        const items = tabbables(dialog);
        if (items.length === 0) return;
        const first = items[0];
        const last = items[items.length - 1];
        const at = document.activeElement;
        if (!dialog.contains(at) || (e.shiftKey && at === first) || (!e.shiftKey && at === last)) {
          e.preventDefault();
          (e.shiftKey ? last : first).focus();
        }
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      if (opener?.isConnected) opener.focus();
    };
  }, [closeDialog]);

  if (!available) return null;
  const notes = splitReleaseNotes(available.notes);
  return createPortal(
    <div
      className="modal-backdrop update-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) closeDialog();
      }}
    >
      <div ref={dialogRef} className="update-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId} tabIndex={-1}>
        <button type="button" className="update-dialog-close" aria-label="Schließen" onClick={closeDialog}>
          <X size={16} aria-hidden />
        </button>
        <div className="update-dialog-head">
          <LogoMark size={52} />
          <div>
            <div className="update-dialog-eyebrow">
              <Sparkles size={13} aria-hidden /> Update verfügbar
            </div>
            <h2 id={titleId} className="update-dialog-title">
              Quellarc {available.version}
            </h2>
            <div className="update-dialog-meta">
              Du hast {status?.currentVersion}
              {publishedText(available.date)}
            </div>
          </div>
        </div>
        {notes.length > 0 ? (
          <div className="update-notes">
            <div className="update-notes-title">Was ist neu</div>
            <ul>
              {notes.map((entry, i) => (
                <li key={i}>{entry}</li>
              ))}
            </ul>
          </div>
        ) : (
          <p className="update-notes-none">Verbesserungen und Fehlerbehebungen.</p>
        )}
        {shownError && <Alert tone="error">{shownError}</Alert>}
        <div className="update-dialog-foot">
          <p className="update-dialog-note">Laufende Sessions werden vorher gespeichert. Danach startet Quellarc von selbst neu.</p>
          <div className="update-dialog-actions">
            <Button variant="ghost" onClick={closeDialog}>
              Später
            </Button>
            <Button variant="primary" icon={Download} buttonRef={primaryRef} onClick={() => void install()}>
              Jetzt aktualisieren
            </Button>
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}
