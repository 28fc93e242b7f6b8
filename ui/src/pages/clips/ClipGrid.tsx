// Saved clips as a grid of thumbnails; a click opens the player with "show in folder" and
// "move to trash".
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { Clapperboard, FolderOpen, Play, Trash2 } from 'lucide-react';
import { api, convertFileSrc, convertVideoSrc, errorText } from '../../bridge';
import { Button, ConfirmDialog, formatBytes, formatClipLength, formatDateTime, formatDayLabel, formatTime } from '../../components';
import { fileNameOf, FOLDER_NOT_PLAYABLE, playerBlock, PLAYS_AFTER_RESTART, resolutionBadge, type ClipRecord } from './clips';

function mediaUrl(path: string, video: boolean): string {
  if (path.startsWith('http:') || path.startsWith('https:')) return path;
  return video ? convertVideoSrc(path) : convertFileSrc(path);
}

function Thumb({ clip }: { clip: ClipRecord }) {
  const res = resolutionBadge(clip.height);
  return (
    <div className="clip-thumb">
      {clip.thumbPath ? (
        <img src={mediaUrl(clip.thumbPath, false)} alt="" loading="lazy" />
      ) : (
        <div className="clip-thumb-empty">
          <Clapperboard size={28} />
        </div>
      )}
      <span className="clip-play" aria-hidden="true">
        <Play size={22} fill="currentColor" />
      </span>
      {res && <span className="clip-badge clip-badge-res">{res}</span>}
      <span className="clip-badge clip-badge-len num">{formatClipLength(clip.durationSeconds)}</span>
    </div>
  );
}

function Player({ clip, onClose, onDelete, onError }: { clip: ClipRecord; onClose: () => void; onDelete: () => void; onError: (t: string) => void }) {
  const name = clip.gameName ?? 'Clip';
  const size = clip.width != null && clip.height != null ? `${clip.width}×${clip.height} · ` : '';
  const block = playerBlock(clip.filePath);
  // Over the whole window, sidebar and title bar included: inside the page area, a size
  // container, a fixed layer only covers the page.
  return createPortal(
    <div className="clip-player-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="clip-player" role="dialog" aria-modal="true" aria-label={name}>
        {block === null ? (
          <video
            className="clip-video"
            src={mediaUrl(clip.filePath, true)}
            poster={clip.thumbPath ? mediaUrl(clip.thumbPath, false) : undefined}
            controls
            autoPlay
          />
        ) : (
          <div className="clip-video clip-video-later">
            {clip.thumbPath && <img src={mediaUrl(clip.thumbPath, false)} alt="" />}
            <p>{block === 'refused' ? FOLDER_NOT_PLAYABLE : PLAYS_AFTER_RESTART}</p>
          </div>
        )}
        <div className="clip-player-bar">
          <div className="clip-player-text">
            <div className="clip-player-title">{name}</div>
            <div className="clip-player-meta num">
              {formatDateTime(clip.createdAt)} · {formatClipLength(clip.durationSeconds)} · {size}
              {formatBytes(clip.sizeBytes)}
            </div>
          </div>
          <Button icon={FolderOpen} onClick={() => api.revealClip(clip.id).catch((e) => onError(errorText(e)))}>
            Im Ordner zeigen
          </Button>
          <Button variant="danger" icon={Trash2} onClick={onDelete}>
            Löschen
          </Button>
          <Button variant="ghost" onClick={onClose}>
            Schließen
          </Button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

export function ClipGrid({ clips, compact, onChanged, onError }: { clips: ClipRecord[]; compact?: boolean; onChanged: () => void; onError: (text: string) => void }) {
  const [open, setOpen] = useState<ClipRecord | null>(null);
  const [confirm, setConfirm] = useState<ClipRecord | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      if (confirm && !busy) setConfirm(null);
      setOpen(null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, confirm, busy]);

  const remove = async () => {
    if (!confirm) return;
    setBusy(true);
    try {
      await api.deleteClip(confirm.id);
      setConfirm(null);
      setOpen(null);
      onChanged();
    } catch (e) {
      onError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <div className={'clip-grid' + (compact ? ' clip-grid-compact' : '')}>
        {clips.map((c) => (
          <button key={c.id} type="button" className="clip-card" data-tip={c.filePath} onClick={() => setOpen(c)}>
            <Thumb clip={c} />
            {!compact && <div className="clip-card-name">{c.gameName ?? 'Clip'}</div>}
            <div className="clip-card-meta num">
              {formatDayLabel(c.createdAt)}, {formatTime(c.createdAt)} · {formatBytes(c.sizeBytes)}
            </div>
          </button>
        ))}
      </div>
      {open && <Player clip={open} onClose={() => setOpen(null)} onDelete={() => setConfirm(open)} onError={onError} />}
      <ConfirmDialog
        open={confirm != null}
        title="Clip löschen?"
        confirmLabel="In den Papierkorb"
        danger
        busy={busy}
        onConfirm={remove}
        onCancel={() => !busy && setConfirm(null)}
      >
        „{confirm ? fileNameOf(confirm.filePath) : ''}“ wird in den Papierkorb verschoben. Von dort kannst du ihn wiederherstellen.
      </ConfirmDialog>
    </>
  );
}
