// Clips: the switch, length, quality and frame rate, sound, notices, overlap, the hotkey and the
// folder. It follows the program's "clips-state" events while it is shown.
import { useEffect, useRef, useState } from 'react';
import { FolderOpen, RotateCcw } from 'lucide-react';
import { api, errorText, events, type UnlistenFn } from '../../../bridge';
import { Alert, SegmentedControl, Skeleton, Toggle } from '../../../components';
import { Button } from '../../../components/ui';
import type { Navigate } from '../../../shell/pages';
import { ControlRow, FactRow, KeyCap, SettingsSection } from '../../../settings/Settings';
import { clipLengthLabel, type ClipsState } from '../../clips/clips';

export function ClipsCard({ onNavigate }: { onNavigate: Navigate }) {
  const [state, setState] = useState<ClipsState | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    const sub: Promise<UnlistenFn> = events.onClipsState((s) => alive.current && setState(s as unknown as ClipsState));
    api
      .clipsState()
      .then((s) => alive.current && setState(s as unknown as ClipsState))
      .catch((e) => alive.current && setError(errorText(e)));
    return () => {
      alive.current = false;
      sub.then((off) => off()).catch(() => {});
    };
  }, []);

  const run = async (action: () => Promise<unknown>) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      const reply = await action();
      if (alive.current) setState(reply as ClipsState);
    } catch (e) {
      if (alive.current) setError(errorText(e));
    } finally {
      if (alive.current) setBusy(false);
    }
  };
  const change = (settings: Record<string, unknown>) => run(() => api.setClipsSettings(settings));

  const intro =
    'Speichert auf Tastendruck die letzten Sekunden deines Spiels, wie ein Instant Replay. Aufgenommen wird nur, solange ein Spiel läuft.';
  if (!state)
    return (
      <SettingsSection title="Clips" intro={intro}>
        {error ? <Alert tone="error">{error}</Alert> : <Skeleton height={200} />}
      </SettingsSection>
    );
  const text = !state.ffmpeg
    ? 'In dieser Installation fehlt FFmpeg. Clips sind daher nicht verfügbar.'
    : state.enabled
      ? `Aktiv. ${state.hotkey.label} speichert die letzten ${clipLengthLabel(state.seconds)}.`
      : 'Aus. Einschalten startet die Aufnahme im Hintergrund, sobald ein Spiel läuft.';
  return (
    <SettingsSection title="Clips" intro={intro}>
      <ControlRow title="Clips aufnehmen" text={text}>
        <Toggle label="Clips aufnehmen" checked={state.enabled} disabled={busy || !state.ffmpeg} onChange={(v) => change({ enabled: v })} />
      </ControlRow>
      {state.enabled && (
        <>
          <ControlRow title="Länge" text="So viel wird beim Drücken des Hotkeys gespeichert.">
            <SegmentedControl
              size="sm"
              label="Clip-Länge"
              value={String(state.seconds)}
              options={state.secondsChoices.map((s) => ({ value: String(s), label: clipLengthLabel(s) }))}
              onChange={(v) => change({ seconds: Number(v) })}
            />
          </ControlRow>
          <ControlRow
            title="Qualität und Bildrate"
            text="Ausgewogen braucht weniger Speicherplatz. 60 fps wirkt flüssiger, belastet den PC aber etwas mehr."
          >
            <SegmentedControl
              size="sm"
              label="Qualität"
              value={state.quality}
              options={[
                { value: 'high', label: 'Hoch' },
                { value: 'balanced', label: 'Ausgewogen' },
              ]}
              onChange={(v) => change({ quality: v })}
            />
            <SegmentedControl
              size="sm"
              label="Bildrate"
              value={String(state.fps)}
              options={[
                { value: '30', label: '30 fps' },
                { value: '60', label: '60 fps' },
              ]}
              onChange={(v) => change({ fps: Number(v) })}
            />
          </ControlRow>
          <ControlRow title="Spielsound" text="Nimmt den Ton des PCs mit auf, inklusive Spiel.">
            <Toggle label="Spielsound aufnehmen" checked={state.audio} disabled={busy} onChange={(v) => change({ audio: v })} />
          </ControlRow>
          <ControlRow title="Hinweise im Spiel" text="Kurzer Hinweis oben rechts im Spiel, wenn die Aufnahme bereit ist und ein Clip gespeichert wurde.">
            <Toggle label="Hinweise im Spiel anzeigen" checked={state.toasts} disabled={busy} onChange={(v) => change({ toasts: v })} />
          </ControlRow>
          <ControlRow title="Kein doppeltes Material" text="Drückst du kurz nach einem Clip erneut, beginnt der neue Clip dort, wo der letzte aufgehört hat.">
            <Toggle label="Kein doppeltes Material" checked={state.noOverlap} disabled={busy} onChange={(v) => change({ noOverlap: v })} />
          </ControlRow>
          <FactRow label="Hotkey" value={<KeyCap>{state.hotkey.label}</KeyCap>} note={state.hotkeyError ?? 'Ändern kannst du ihn auf der Seite Clips.'} />
          <ControlRow title="Speicherort" text={<span className="selectable">{state.folder}</span>}>
            <Button variant="ghost" icon={FolderOpen} disabled={busy} onClick={() => run(() => api.chooseClipsFolder(false))}>
              Ändern
            </Button>
            <Button variant="ghost" icon={RotateCcw} aria-label="Standardordner wiederherstellen" disabled={busy} onClick={() => run(() => api.chooseClipsFolder(true))} />
          </ControlRow>
        </>
      )}
      {error && <Alert tone="error">{error}</Alert>}
      <div className="set-row settings-row-actions">
        <Button onClick={() => onNavigate({ name: 'clips' })}>Zu den Clips</Button>
      </div>
    </SettingsSection>
  );
}
