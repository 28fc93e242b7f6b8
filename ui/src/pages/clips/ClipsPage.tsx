// The Clips page: switch the replay buffer on, watch its state, change its settings and hotkey,
// and browse the saved clips by game.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { BellRing, Clapperboard, FolderOpen, Keyboard, RotateCcw, Save, Scissors, Volume2 } from 'lucide-react';
import { api, errorText, events, type UnlistenFn } from '../../bridge';
import { Alert, Button, EmptyState, PageHeader, SegmentedControl, Toggle, formatBytes, formatClipLength, formatNumber } from '../../components';
import type { PageProps } from '../../shell/pages';
import { ClipGrid } from './ClipGrid';
import {
  DEFAULT_HOTKEY,
  MODIFIER_KEYS,
  clipLengthLabel,
  gameGroups,
  inGroup,
  modsOf,
  shortFolder,
  type ClipRecord,
  type ClipsState,
} from './clips';
import './clips.css';

type BusyKey = 'settings' | 'folder' | 'save' | 'choose' | null;

function KeyCap({ children, large }: { children: ReactNode; large?: boolean }) {
  return <kbd className={'clip-key' + (large ? ' clip-key-lg' : '')}>{children}</kbd>;
}

function StatusCard({ state }: { state: ClipsState }) {
  const live = state.status === 'recording' || state.status === 'saving';
  const title =
    state.status === 'recording' ? 'Replay-Puffer läuft' : state.status === 'saving' ? 'Clip wird gespeichert …' : state.status === 'error' ? 'Aufnahme gestört' : 'Bereit';
  let line: string;
  if (live) {
    line = `${state.game ?? 'Spiel'} · letzte ${state.seconds} s · ${state.fps} fps`;
    if (state.audio) line += ' · mit Ton';
    if (state.encoder) line += ` · ${state.encoder}`;
  } else if (state.status === 'error') {
    line = state.message ?? 'Unbekannter Fehler';
  } else {
    line = 'Startet automatisch, sobald ein Spiel von Steam oder Epic läuft, und stoppt mit dem Spiel.';
  }
  return (
    <div className={`glass clips-status clips-status-${state.status}`}>
      <div className="clips-status-main">
        <div className="clips-mark" aria-hidden="true">
          <span className="clips-mark-dot" />
        </div>
        <div>
          <div className="clips-status-title">{title}</div>
          <div className="clips-status-line">{line}</div>
        </div>
      </div>
      <div className="clips-status-key">
        <KeyCap large>{state.hotkey.label}</KeyCap>
        <span>{state.status === 'recording' ? 'zum Speichern drücken' : 'speichert, sobald ein Spiel läuft'}</span>
      </div>
      {state.hotkeyError && <div className="clips-status-warn">Hotkey nicht aktiv: {state.hotkeyError}</div>}
    </div>
  );
}

function OptIn({ state, busy, onEnable }: { state: ClipsState; busy: boolean; onEnable: () => void }) {
  return (
    <div className="glass clips-optin">
      <div className="clips-optin-tile">
        <Clapperboard size={30} />
      </div>
      <h2>Nie wieder „Hast du das gesehen?!“ ohne Beweis</h2>
      <p>
        Während du spielst, hält Quellarc die letzten Sekunden im Hintergrund bereit. Ein Tastendruck macht daraus einen Clip,
        automatisch dem Spiel und deiner Session zugeordnet. Kodiert wird auf der Grafikkarte, kostet also kaum Leistung. Ohne
        Tastendruck wird nichts gespeichert, und nichts verlässt deinen PC.
      </p>
      <div className="clips-pills">
        <span className="clips-pill">
          <Keyboard size={14} /> Hotkey {state.hotkey.label}
        </span>
        <span className="clips-pill">
          <Volume2 size={14} /> Mit Spielsound
        </span>
        <span className="clips-pill">
          <BellRing size={14} /> Hinweis im Spiel
        </span>
        <span className="clips-pill">
          <FolderOpen size={14} />
          {shortFolder(state.folder)}
        </span>
      </div>
      {state.ffmpeg ? (
        <Button variant="primary" loading={busy} onClick={onEnable}>
          Clips einschalten
        </Button>
      ) : (
        <Alert tone="warning">In dieser Installation fehlt FFmpeg. Clips sind daher nicht verfügbar.</Alert>
      )}
    </div>
  );
}

function HotkeyField({ state, onState, onError }: { state: ClipsState; onState: (s: ClipsState) => void; onError: (t: string | null) => void }) {
  const [capturing, setCapturing] = useState(false);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const apply = useCallback(
    async (mods: number, vk: number) => {
      try {
        await api.setClipsHotkey(mods, vk);
        const next = (await api.clipsState()) as unknown as ClipsState;
        if (!mounted.current) return;
        onState(next);
        onError(null);
      } catch (e) {
        if (mounted.current) onError(errorText(e));
      }
    },
    [onState, onError],
  );

  useEffect(() => {
    if (!capturing) return;
    api.clipsCaptureHotkey(true).catch(() => {});
    let pending: Promise<void> = Promise.resolve();
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (MODIFIER_KEYS.includes(e.key)) return;
      const mods = modsOf(e);
      if (!(e.key === 'Escape' && mods === 0)) pending = apply(mods, e.keyCode);
      setCapturing(false);
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      void pending.finally(() => api.clipsCaptureHotkey(false).catch(() => {}));
    };
  }, [capturing, apply]);

  const isDefault = state.hotkey.mods === DEFAULT_HOTKEY.mods && state.hotkey.vk === DEFAULT_HOTKEY.vk;
  return (
    <div className="clips-cell">
      <div className="clips-cell-label">
        <Keyboard size={14} /> Hotkey
      </div>
      <div className="clips-hotkey">
        <button
          type="button"
          className={'clips-keycap' + (capturing ? ' clips-keycap-capturing' : '')}
          data-tip="Klicken, dann neue Kombination drücken. Löst auch aus, wenn du dabei Shift, Strg oder Alt hältst (z. B. beim Sprinten)."
          onClick={() => setCapturing((c) => !c)}
        >
          {capturing ? 'Taste drücken …' : state.hotkey.label}
        </button>
        {!isDefault && !capturing && (
          <Button variant="ghost" aria-label="Alt+F8 wiederherstellen" icon={RotateCcw} onClick={() => void apply(DEFAULT_HOTKEY.mods, DEFAULT_HOTKEY.vk)} />
        )}
      </div>
    </div>
  );
}

export function ClipsPage(_props: PageProps) {
  const [state, setState] = useState<ClipsState | null>(null);
  const [clips, setClips] = useState<ClipRecord[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [busy, setBusy] = useState<BusyKey>(null);
  const [filter, setFilter] = useState('all');
  const alive = useRef(true);

  const loadClips = useCallback(() => {
    api
      .clips(null)
      .then((reply) => {
        if (!alive.current) return;
        const list = reply as unknown as ClipRecord[];
        setClips(list);
        // A game whose last clip is gone leaves no filter entry to undo it with: show all again.
        setFilter((f) => (f === 'all' || list.some((c) => inGroup(c, f)) ? f : 'all'));
      })
      .catch((e) => alive.current && setError(errorText(e)));
  }, []);

  useEffect(() => {
    alive.current = true;
    const subs: Promise<UnlistenFn>[] = [
      events.onClipsState((s) => alive.current && setState(s as unknown as ClipsState)),
      events.onClipsChanged(() => alive.current && loadClips()),
      events.onClipsError((t) => alive.current && setError(t)),
    ];
    api
      .clipsState()
      .then((s) => alive.current && setState(s as unknown as ClipsState))
      .catch((e) => alive.current && setError(errorText(e)));
    loadClips();
    return () => {
      alive.current = false;
      for (const s of subs) s.then((off) => off()).catch(() => {});
    };
  }, [loadClips]);

  const run = async (key: BusyKey, action: () => Promise<unknown>, takesState = true) => {
    setBusy(key);
    setError(null);
    try {
      const reply = await action();
      if (takesState && alive.current) setState(reply as ClipsState);
    } catch (e) {
      if (alive.current) setError(errorText(e));
    } finally {
      if (alive.current) setBusy(null);
    }
  };
  const change = (settings: Record<string, unknown>) => run('settings', () => api.setClipsSettings(settings));
  const save = () =>
    run(
      'save',
      async () => {
        const clip = (await api.saveClip()) as unknown as ClipRecord;
        if (!alive.current) return;
        setInfo(`Gespeichert: ${clip.gameName ?? 'Clip'} · ${formatClipLength(clip.durationSeconds)}`);
        setTimeout(() => alive.current && setInfo(null), 4000);
      },
      false,
    );

  const on = state?.enabled === true;
  const switchesLocked = busy !== null;
  const groups = clips ? gameGroups(clips) : [];
  const shown = clips ? clips.filter((c) => inGroup(c, filter)) : [];
  const totalBytes = clips ? clips.reduce((n, c) => n + c.sizeBytes, 0) : 0;
  const canSave = state?.status === 'recording' || state?.status === 'saving';

  return (
    <div className="clips-page">
      <PageHeader
        title="Clips"
        subtitle={
          on && state ? (
            <>
              Drücke <KeyCap>{state.hotkey.label}</KeyCap> im Spiel und die letzten {state.seconds} Sekunden landen hier, mit Spiel und
              Session verknüpft.
            </>
          ) : (
            'Deine besten Momente per Tastendruck. Ein Replay-Puffer nimmt nur während eines Spiels auf.'
          )
        }
        actions={
          on ? (
            <>
              <Button icon={FolderOpen} loading={busy === 'folder'} onClick={() => run('folder', () => api.openClipsFolder(), false)}>
                Ordner öffnen
              </Button>
              <Button
                variant="primary"
                icon={Save}
                disabled={!canSave}
                loading={busy === 'save' || state?.status === 'saving'}
                onClick={save}
              >
                Jetzt speichern
              </Button>
            </>
          ) : undefined
        }
      />
      {error && <Alert tone="error">{error}</Alert>}
      {info && <Alert tone="info">{info}</Alert>}
      {state && !on && <OptIn state={state} busy={busy === 'settings'} onEnable={() => change({ enabled: true })} />}
      {state && on && (
        <>
          <StatusCard state={state} />
          <div className="glass clips-settings">
            <div className="clips-cell">
              <div className="clips-cell-label">Länge</div>
              <SegmentedControl
                size="sm"
                label="Clip-Länge"
                value={String(state.seconds)}
                options={state.secondsChoices.map((s) => ({ value: String(s), label: clipLengthLabel(s) }))}
                onChange={(v) => change({ seconds: Number(v) })}
              />
            </div>
            <div className="clips-cell">
              <div className="clips-cell-label">Qualität</div>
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
            </div>
            <div className="clips-cell">
              <div className="clips-cell-label">Bildrate</div>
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
            </div>
            <HotkeyField state={state} onState={setState} onError={setError} />
            <div className="clips-cell">
              <div className="clips-cell-label" data-tip="Systemsound des PCs, inklusive Spiel">
                <Volume2 size={14} /> Spielsound
              </div>
              <Toggle label="Ton aufnehmen" checked={state.audio} disabled={switchesLocked} onChange={(v) => change({ audio: v })} />
            </div>
            <div className="clips-cell">
              <div className="clips-cell-label" data-tip="Kurzer Hinweis oben rechts im Spiel: Puffer aktiv, Clip gespeichert">
                <BellRing size={14} /> Hinweise im Spiel
              </div>
              <Toggle label="Hinweise im Spiel anzeigen" checked={state.toasts} disabled={switchesLocked} onChange={(v) => change({ toasts: v })} />
            </div>
            <div className="clips-cell">
              <div
                className="clips-cell-label"
                data-tip="Drückst du kurz nach einem Clip erneut, beginnt der neue Clip dort, wo der letzte aufgehört hat. Nichts wird doppelt gespeichert, der Clip ist dann kürzer."
              >
                <Scissors size={14} /> Kein doppeltes Material
              </div>
              <Toggle label="Kein doppeltes Material" checked={state.noOverlap} disabled={switchesLocked} onChange={(v) => change({ noOverlap: v })} />
            </div>
            <div className="clips-folder-row">
              <span className="clips-cell-label">
                <FolderOpen size={14} /> Speicherort
              </span>
              <span className="clips-folder" data-tip={state.folder}>
                <bdi>{state.folder}</bdi>
              </span>
              <Button variant="ghost" onClick={() => run('choose', () => api.chooseClipsFolder(false))}>
                Ändern
              </Button>
              <Button variant="ghost" icon={RotateCcw} aria-label="Standardordner" onClick={() => run('choose', () => api.chooseClipsFolder(true))} />
              <span className="clips-divider" />
              <span className="clips-cell-label">Clips aktiv</span>
              <Toggle label="Clips ausschalten" checked disabled={switchesLocked} onChange={() => change({ enabled: false })} />
            </div>
          </div>
        </>
      )}
      <h2 className="clips-gallery-title">
        Deine Clips
        {clips && clips.length > 0 && (
          <span className="clips-gallery-sum num">
            {formatNumber(clips.length)} · {formatBytes(totalBytes)}
          </span>
        )}
      </h2>
      {groups.length > 1 && (
        <div className="clips-filter">
          <SegmentedControl
            size="sm"
            label="Nach Spiel filtern"
            value={filter}
            options={[{ value: 'all', label: 'Alle', count: clips?.length ?? 0 }, ...groups.map((g) => ({ value: g.name, label: g.name, count: g.count }))]}
            onChange={setFilter}
          />
        </div>
      )}
      {clips && shown.length === 0 && (
        <EmptyState
          icon={Clapperboard}
          title="Noch keine Clips"
          description={
            on && state
              ? `Starte ein Spiel und drücke ${state.hotkey.label}, wenn etwas Geiles passiert.`
              : 'Schalte Clips oben ein, dann sicherst du Highlights per Tastendruck.'
          }
        />
      )}
      <ClipGrid clips={shown} onChanged={loadClips} onError={setError} />
    </div>
  );
}
