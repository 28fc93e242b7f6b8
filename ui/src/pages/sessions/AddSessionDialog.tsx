// Records a session by hand for a title, chosen here or given by the caller.
import { useEffect, useId, useMemo, useRef, useState } from 'react';
import { api, errorText, type GameEntry } from '../../bridge';
import { Alert, Button, Modal, Select, platformLongLabel, unixNow, type SelectOption } from '../../components';
import { sortByName } from '../collate';
import { cachedGames, loadGames } from '../data';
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
  const fieldId = useId();

  useEffect(() => {
    if (!open) return;
    const run = ++openRun.current;
    const now = Math.floor(unixNow() / 60) * 60;
    setEnd(toLocalInput(now));
    setStart(toLocalInput(now - 3600));
    setError(null);
    setChosen(titleId ?? null);
    const cached = cachedGames();
    if (cached) setLibrary(sortByName(cached));
    loadGames().then(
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

  const gameOptions = useMemo<SelectOption<string>[]>(
    () => [{ value: '', label: library === null ? 'Lädt …' : 'Spiel auswählen …' }, ...(library ?? []).map((g) => ({ value: String(g.titleId), label: g.name }))],
    [library],
  );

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
          <div className="field">
            <span className="field-label" id={`${fieldId}-game`}>
              Spiel
            </span>
            <Select
              variant="field"
              labelledBy={`${fieldId}-game`}
              value={chosen === null ? '' : String(chosen)}
              options={gameOptions}
              disabled={busy || library === null}
              onChange={(v) => setChosen(v === '' ? null : Number(v))}
            />
          </div>
        )}
        {platforms.length > 1 && (
          <div className="field">
            <span className="field-label" id={`${fieldId}-platform`}>
              Plattform
            </span>
            <Select
              variant="field"
              labelledBy={`${fieldId}-platform`}
              value={platform}
              options={platforms.map((p) => ({ value: p, label: platformLongLabel(p) }))}
              disabled={busy}
              onChange={setPlatform}
            />
          </div>
        )}
        <SessionTimesFields start={start} end={end} onStart={setStart} onEnd={setEnd} disabled={busy} />
      </div>
      {error !== null && <Alert tone="error">{error}</Alert>}
    </Modal>
  );
}
