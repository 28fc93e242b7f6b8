// Moves another title's platform entries and sessions into the current one.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Search, X } from 'lucide-react';
import { api, errorText, type GameEntry } from '../../bridge';
import { cachedGames, loadGames } from '../data';
import { Alert, Button, Modal, platformLabel } from '../../components';
import { mergeCandidates } from './mergeCandidates';
import './dialogs.css';

function platformText(game: GameEntry): string {
  return Array.from(new Set(game.platforms.map((p) => platformLabel(p.platform, p.device)))).join(' · ');
}

export function MergeTitleDialog({
  open,
  game,
  onClose,
  onMerged,
}: {
  open: boolean;
  game: GameEntry;
  onClose: () => void;
  onMerged: () => void;
}) {
  const [library, setLibrary] = useState<GameEntry[] | null>(null);
  const [search, setSearch] = useState('');
  const [chosen, setChosen] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const openRun = useRef(0);

  // Each opening starts afresh, already in its first frame, with the last known library listed
  // at once; the effect below fetches the current one.
  const [shownOpen, setShownOpen] = useState(false);
  if (open !== shownOpen) {
    setShownOpen(open);
    if (open) {
      setChosen(null);
      setSearch('');
      setError(null);
      setLibrary(cachedGames());
    }
  }

  useEffect(() => {
    if (!open) return;
    const run = ++openRun.current;
    loadGames().then(
      (games) => run === openRun.current && setLibrary(games),
      (e) => run === openRun.current && setError(errorText(e)),
    );
  }, [open]);

  const { titleId, name } = game;
  const candidates = useMemo(
    () => (library ? mergeCandidates(library, { titleId, name }, search) : []),
    [library, titleId, name, search],
  );
  const picked = candidates.find((c) => c.titleId === chosen);

  if (!open) return null;

  const merge = async () => {
    if (!picked) return;
    setBusy(true);
    setError(null);
    try {
      await api.mergeTitles(picked.titleId, game.titleId);
      onMerged();
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      open
      wide
      title="Spiel zusammenführen"
      locked={busy}
      onClose={onClose}
      initialFocus={searchRef}
      actions={
        <>
          <Button variant="ghost" disabled={busy} onClick={onClose}>
            Abbrechen
          </Button>
          <Button variant="primary" loading={busy} disabled={!picked} onClick={() => void merge()}>
            Zusammenführen
          </Button>
        </>
      }
    >
      <p className="dialog-lead">
        Wähle das Spiel, das zu <strong>{game.name}</strong> gehört. Seine Plattformeinträge und Sessions werden hierher verschoben. Die Plattform jedes Eintrags
        bleibt erhalten, nichts wird gelöscht.
      </p>
      <div className="merge-search">
        <Search size={14} className="merge-search-icon" aria-hidden />
        <input
          ref={searchRef}
          type="search"
          placeholder="Spiel suchen …"
          aria-label="Spiel suchen"
          spellCheck={false}
          autoComplete="off"
          value={search}
          disabled={busy}
          onChange={(e) => setSearch(e.target.value)}
        />
        {search !== '' && !busy && (
          <button
            type="button"
            className="merge-search-clear"
            aria-label="Suche leeren"
            onClick={() => {
              setSearch('');
              searchRef.current?.focus();
            }}
          >
            <X size={13} aria-hidden />
          </button>
        )}
      </div>
      <div className="merge-list" role="listbox" aria-label="Spiele">
        {library === null ? (
          error === null && <div className="merge-note">Lade Bibliothek …</div>
        ) : candidates.length === 0 ? (
          <div className="merge-note">Kein passendes Spiel gefunden.</div>
        ) : (
          candidates.map((c) => (
            <button
              key={c.titleId}
              type="button"
              role="option"
              aria-selected={c.titleId === chosen}
              className="merge-option"
              onClick={() => setChosen(c.titleId)}
            >
              <span className="merge-name">{c.name}</span>
              <span className="merge-platforms">{platformText(c)}</span>
            </button>
          ))
        )}
      </div>
      {picked && (
        <p className="dialog-hint">
          „{picked.name}“ verschwindet danach als eigener Eintrag aus der Bibliothek. Rückgängig machen: auf der Spielseite beim jeweiligen Plattformeintrag
          „Trennen“ wählen.
        </p>
      )}
      {error !== null && <Alert tone="error">{error}</Alert>}
    </Modal>
  );
}

