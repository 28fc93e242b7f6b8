// Records a session by hand for a title, chosen here or given by the caller.
import { useEffect, useMemo, useRef, useState } from 'react';
import { api, errorText, type GameEntry } from '../../bridge';
import { Alert, Button, Modal, platformLongLabel, unixNow } from '../../components';
import { sortByName } from '../collate';
import { distinctPlatforms } from '../platforms';
import { SessionTimesFields } from './SessionTimesFields';
import { fromLocalInput, toLocalInput, validateSessionTimes } from './sessionTimes';
import './dialogs.css';

export function AddSessionDialog({
  open,
  titleId,
  onClose,
  onChanged,
}: {
  open: boolean;
  titleId?: number;
  onClose: () => void;
  onChanged: () => void;
}) {
  const [library, setLibrary] = useState<GameEntry[] | null>(null);
  const [chosen, setChosen] = useState<number | null>(null);
  const [platform, setPlatform] = useState('steam');
  const [start, setStart] = useState('');
  const [end, setEnd] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const openRun = useRef(0);

  useEffect(() => {
    if (!open) return;
    const run = ++openRun.current;
    const now = Math.floor(unixNow() / 60) * 60;
    setEnd(toLocalInput(now));
    setStart(toLocalInput(now - 3600));
    setError(null);
    setChosen(titleId ?? null);
    api.games().then(
      (games) => run === openRun.current && setLibrary(sortByName(games)),
      (e) => run === openRun.current && setError(errorText(e)),
    );
  }, [open, titleId]);

  const platforms = useMemo(() => {
    const game = library?.find((g) => g.titleId === chosen);
    return game ? distinctPlatforms(game.platforms) : [];
  }, [library, chosen]);

  useEffect(() => {
    if (platforms.length > 0 && !platforms.includes(platform)) setPlatform(platforms[0]);
  }, [platforms, platform]);

  if (!open) return null;

  const add = async () => {
    if (chosen === null) {
      setError('Bitte ein Spiel auswählen.');
      return;
    }
    const message = validateSessionTimes(start, end);
    if (message) {
      setError(message);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await api.addManualSession(chosen, platform, fromLocalInput(start)!, fromLocalInput(end)!);
      onChanged();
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
      title="Session hinzufügen"
      locked={busy}
      onClose={onClose}
      actions={
        <>
          <Button variant="ghost" disabled={busy} onClick={onClose}>
            Abbrechen
          </Button>
          <Button variant="primary" loading={busy} disabled={chosen === null} onClick={() => void add()}>
            Hinzufügen
          </Button>
        </>
      }
    >
      <p className="dialog-hint dialog-lead">
        Für Sessions, die Quellarc nicht erfassen konnte. Sie werden als „manuell“ markiert und in der Statistik getrennt ausgewiesen.
      </p>
      <div className="dialog-fields">
        {titleId === undefined && (
          <label className="field">
            <span className="field-label">Spiel</span>
            <select
              value={chosen ?? ''}
              disabled={busy || library === null}
              onChange={(e) => setChosen(e.target.value === '' ? null : Number(e.target.value))}
            >
              <option value="">{library === null ? 'Lädt …' : 'Spiel auswählen …'}</option>
              {(library ?? []).map((g) => (
                <option key={g.titleId} value={g.titleId}>
                  {g.name}
                </option>
              ))}
            </select>
          </label>
        )}
        {platforms.length > 1 && (
          <label className="field">
            <span className="field-label">Plattform</span>
            <select value={platform} disabled={busy} onChange={(e) => setPlatform(e.target.value)}>
              {platforms.map((p) => (
                <option key={p} value={p}>
                  {platformLongLabel(p)}
                </option>
              ))}
            </select>
          </label>
        )}
        <SessionTimesFields start={start} end={end} onStart={setStart} onEnd={setEnd} disabled={busy} />
      </div>
      {error !== null && <Alert tone="error">{error}</Alert>}
    </Modal>
  );
}
