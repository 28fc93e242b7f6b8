// Adding an application: pick one of the running programs or type its file name.
import { useEffect, useId, useRef, useState } from 'react';
import { api, errorText } from '../../bridge';
import { Select } from '../../components/Select';
import { Alert, Button, Modal } from '../../components/ui';
import { AppIcon } from './AppIcon';
import { APP_MODES, appNameFromExe, modeHint } from './apps';
import type { AppCandidate } from './types';

type Mode = (typeof APP_MODES)[number]['value'];

export function AddAppDialog({ open, onClose, onAdded }: { open: boolean; onClose: () => void; onAdded: () => void }) {
  const [candidates, setCandidates] = useState<AppCandidate[] | null>(null);
  const [exeName, setExeName] = useState('');
  const [name, setName] = useState('');
  const [mode, setMode] = useState<Mode>('focus');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [searchFailed, setSearchFailed] = useState(false);
  const ids = { name: useId(), exe: useId(), mode: useId() };
  const listRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    let alive = true;
    setExeName('');
    setName('');
    setError(null);
    setMode('focus');
    setCandidates(null);
    setSearchFailed(false);
    api.appCandidates().then(
      (list) => alive && setCandidates(Array.isArray(list) ? (list as AppCandidate[]) : []),
      (e: unknown) => {
        if (!alive) return;
        setCandidates([]);
        setSearchFailed(true);
        setError(errorText(e));
      },
    );
    return () => {
      alive = false;
    };
  }, [open]);

  const pick = (exe: string) => {
    setExeName(exe);
    setName(appNameFromExe(exe));
  };

  const add = async () => {
    setSaving(true);
    setError(null);
    try {
      await api.addTrackedApp(exeName, name, mode);
      onAdded();
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const ready = exeName.trim() !== '' && name.trim() !== '';

  return (
    <Modal
      open={open}
      wide
      title="App hinzufügen"
      locked={saving}
      onClose={onClose}
      actions={
        <>
          <Button variant="ghost" disabled={saving} onClick={onClose}>
            Abbrechen
          </Button>
          <Button variant="primary" loading={saving} disabled={!ready} onClick={() => void add()}>
            Hinzufügen
          </Button>
        </>
      }
    >
      <p>Wähle ein geöffnetes Programm oder gib den Namen der Programmdatei ein.</p>
      <div className="app-candidates" ref={listRef} role="list" aria-label="Geöffnete Programme">
        {candidates === null ? (
          <div className="app-candidates-note">Geöffnete Programme werden gesucht …</div>
        ) : candidates.length === 0 ? (
          searchFailed ? null : <div className="app-candidates-note">Kein weiteres geöffnetes Programm gefunden.</div>
        ) : (
          candidates.map((c) => (
            <div role="listitem" key={c.exeName}>
              <button
                type="button"
                className="app-candidate"
                aria-pressed={c.exeName === exeName}
                onClick={() => pick(c.exeName)}
              >
                <AppIcon exeName={c.exeName} name={appNameFromExe(c.exeName)} size={32} />
                <span className="app-candidate-text">
                  <span className="app-candidate-name">{appNameFromExe(c.exeName)}</span>
                  <span className="app-candidate-meta">
                    {c.exeName} · {c.title}
                  </span>
                </span>
              </button>
            </div>
          ))
        )}
      </div>
      <div className="app-form">
        <label className="app-field" htmlFor={ids.name}>
          <span className="app-field-label">Name</span>
          <input id={ids.name} className="app-input" type="text" maxLength={40} placeholder="z. B. Notion" value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="app-field" htmlFor={ids.exe}>
          <span className="app-field-label">Programmdatei</span>
          <input
            id={ids.exe}
            className="app-input"
            type="text"
            placeholder="z. B. notion.exe"
            spellCheck={false}
            autoComplete="off"
            value={exeName}
            onChange={(e) => setExeName(e.target.value)}
          />
        </label>
        <div className="app-field">
          <span className="app-field-label" id={ids.mode}>
            Messung
          </span>
          <Select variant="field" labelledBy={ids.mode} value={mode} options={APP_MODES} onChange={setMode} />
          <span className="app-field-hint">{modeHint(mode)}</span>
        </div>
      </div>
      {error && (
        <Alert tone="error">
          <span className="selectable">{error}</span>
        </Alert>
      )}
    </Modal>
  );
}
