// The crosshair studio: switch the overlay, design the look against a live preview, choose the
// popup hotkey and the monitor. Every look change shows at once and reaches the program through
// the shared hook (at most every 33 ms).
import { useEffect, useRef, useState } from 'react';
import { RotateCcw } from 'lucide-react';
import { api } from '../../bridge';
import { Alert, Button, PageHeader, SegmentedControl, Skeleton, Toggle } from '../../components';
import { Select } from '../../components/Select';
import { CrosshairGraphic } from '../../crosshair/CrosshairGraphic';
import {
  crosshairColors,
  crosshairShapeLabels,
  crosshairShapes,
  defaultCrosshairConfig,
  effectiveGap,
  hasArms,
  hasCircle,
  hasDot,
  outlineDrawn,
  shapePreviewConfig,
  type CrosshairConfig,
  type CrosshairState,
} from '../../crosshair/model';
import { useCrosshairState, type CrosshairHook } from '../../crosshair/useCrosshairState';
import { KeyCap } from '../../settings/Settings';
import type { PageProps } from '../../shell/pages';
import './crosshair.css';

type Update = (patch: Partial<CrosshairConfig>) => void;

export const previewBackgrounds = [
  { id: 'dusk', label: 'Dämmerung' },
  { id: 'day', label: 'Hell' },
  { id: 'night', label: 'Dunkel' },
] as const;
type Background = (typeof previewBackgrounds)[number]['id'];

const MODIFIER_KEYS = ['Control', 'Alt', 'Shift', 'Meta', 'AltGraph', 'OS'];

export function CrosshairStudioPage(_props: PageProps) {
  const hook = useCrosshairState();
  const { state, error } = hook;
  return (
    <div className="xh-page">
      <PageHeader title="Crosshair" subtitle="Ein eigenes Fadenkreuz über jedem Spiel, ohne Zusatzsoftware." />
      {error && <Alert tone="error">{error}</Alert>}
      {!state ? (
        <Skeleton height={520} />
      ) : (
        <>
          <ActivationBar state={state} hook={hook} />
          <div className="xh-studio">
            <CrosshairPreview state={state} />
            <CrosshairEditor config={state.config} update={hook.updateConfig} />
          </div>
          <div className="xh-lower">
            <CrosshairHotkeyCard state={state} hook={hook} />
            <CrosshairMonitorCard state={state} hook={hook} />
          </div>
          <CompatibilityCard />
        </>
      )}
    </div>
  );
}

function ActivationBar({ state, hook }: { state: CrosshairState; hook: CrosshairHook }) {
  const [busy, setBusy] = useState(false);
  const toggle = () => {
    setBusy(true);
    hook
      .run(() => api.setCrosshairEnabled(!state.enabled))
      .catch(() => {})
      .finally(() => setBusy(false));
  };
  return (
    <div className="xh-bar">
      <div className="xh-bar-text">
        <div className="xh-bar-title">{state.enabled ? 'Eingeschaltet' : 'Ausgeschaltet'}</div>
        <div className="xh-bar-status">
          {state.enabled ? (
            <>
              <span className="xh-dot" style={{ background: state.visible ? 'var(--success)' : 'var(--text-muted)' }} />
              {state.visible ? 'Das Fadenkreuz liegt über dem Bildschirm.' : 'Das Fadenkreuz ist gerade ausgeblendet.'}
              {!state.hotkeyError && (
                <>
                  {' '}
                  <KeyCap>{state.hotkey.label}</KeyCap> öffnet die Schnellsteuerung im Spiel.
                </>
              )}
            </>
          ) : (
            'Einschalten zeigt das Fadenkreuz und aktiviert den Hotkey für die Schnellsteuerung.'
          )}
        </div>
      </div>
      {state.enabled && (
        <label className="xh-visible">
          <span>Sichtbar</span>
          <Toggle label="Fadenkreuz sichtbar" checked={state.visible} onChange={(v) => hook.run(() => api.setCrosshairVisible(v)).catch(() => {})} />
        </label>
      )}
      <Button variant={state.enabled ? 'secondary' : 'primary'} loading={busy} onClick={toggle}>
        {state.enabled ? 'Ausschalten' : 'Crosshair aktivieren'}
      </Button>
      {state.enabled && state.hotkeyError && (
        <div className="xh-bar-alert">
          <Alert tone="warning">{state.hotkeyError} Die Schnellsteuerung ist erst mit einem freien Hotkey erreichbar.</Alert>
        </div>
      )}
    </div>
  );
}

function CrosshairPreview({ state }: { state: CrosshairState }) {
  const [background, setBackground] = useState<Background>('dusk');
  const [zoom, setZoom] = useState<'1' | '2' | '3'>('3');
  const live = state.enabled && state.visible;
  const box = 128 * Number(zoom);
  return (
    <section className="xh-card xh-preview" aria-label="Livevorschau">
      <div className={`xh-stage xh-bg-${background}`} data-testid="crosshair-stage">
        <div className="xh-ground" />
        <div className="xh-building b1" />
        <div className="xh-building b2" />
        <div className="xh-building b3" />
        <div className="xh-center" style={{ width: box, height: box }}>
          <CrosshairGraphic config={state.config} extent={128} />
        </div>
        <span className="xh-tag">{live ? 'Live auf dem Bildschirm' : 'Vorschau'}</span>
      </div>
      <div className="xh-preview-bar">
        <SegmentedControl
          label="Hintergrund"
          size="sm"
          value={background}
          onChange={setBackground}
          options={previewBackgrounds.map((b) => ({ value: b.id, label: b.label }))}
        />
        <SegmentedControl
          label="Vergrößerung"
          size="sm"
          value={zoom}
          onChange={setZoom}
          options={[
            { value: '1', label: '1:1' },
            { value: '2', label: '2×' },
            { value: '3', label: '3×' },
          ]}
        />
      </div>
    </section>
  );
}

type Tab = 'form' | 'color' | 'size' | 'outline';

function CrosshairEditor({ config, update }: { config: CrosshairConfig; update: Update }) {
  const [tab, setTab] = useState<Tab>('form');
  return (
    <section className="xh-card xh-editor" aria-label="Einstellungen">
      <div className="xh-editor-head">
        <SegmentedControl
          label="Bereich"
          value={tab}
          onChange={setTab}
          options={[
            { value: 'form', label: 'Form' },
            { value: 'color', label: 'Farbe' },
            { value: 'size', label: 'Maße' },
            { value: 'outline', label: 'Kontur' },
          ]}
        />
        <button type="button" className="xh-reset" data-tip="Alle Einstellungen auf den Standard zurücksetzen" onClick={() => update({ ...defaultCrosshairConfig })}>
          <RotateCcw size={12} /> Standard
        </button>
      </div>
      {tab === 'form' && (
        <div className="xh-group" role="group" aria-label="Form">
          <div className="xh-shapes" role="radiogroup" aria-label="Form">
            {crosshairShapes.map((shape) => (
              <button
                key={shape}
                type="button"
                role="radio"
                aria-checked={config.shape === shape}
                className={config.shape === shape ? 'xh-shape selected' : 'xh-shape'}
                onClick={() => update({ shape })}
              >
                <span className="xh-shape-art">
                  <CrosshairGraphic config={shapePreviewConfig(config, shape)} extent={44} />
                </span>
                <span className="xh-shape-label">{crosshairShapeLabels[shape]}</span>
              </button>
            ))}
          </div>
          <SliderField label="Deckkraft" unit="%" min={10} max={100} value={Math.round(config.opacity * 100)} onChange={(v) => update({ opacity: v / 100 })} />
        </div>
      )}
      {tab === 'color' && (
        <div className="xh-group" role="group" aria-label="Farbe">
          <div className="xh-swatches">
            {crosshairColors.map((c) => (
              <button
                key={c}
                type="button"
                aria-label={`Farbe ${c}`}
                className={config.color.toUpperCase() === c ? 'xh-swatch selected' : 'xh-swatch'}
                style={{ background: c }}
                onClick={() => update({ color: c })}
              />
            ))}
          </div>
          <ColorField color={config.color} onChange={(color) => update({ color })} />
        </div>
      )}
      {tab === 'size' && (
        <div className="xh-group" role="group" aria-label="Maße">
          {hasArms(config.shape) && config.shape !== 'circleDot' && (
            <SliderField label="Linienlänge" unit="px" min={1} max={30} value={config.size} onChange={(size) => update({ size })} />
          )}
          {(hasArms(config.shape) || hasCircle(config.shape)) && (
            <SliderField label="Linienstärke" unit="px" min={1} max={12} value={config.thickness} onChange={(thickness) => update({ thickness })} />
          )}
          {hasArms(config.shape) && config.shape !== 'circleDot' && (
            <SliderField label="Abstand zur Mitte" unit="px" min={0} max={8} value={effectiveGap(config)} onChange={(gap) => update({ gap })} />
          )}
          {hasDot(config.shape) && (
            <SliderField label="Punktgröße" unit="px" min={1} max={16} value={config.dotSize} onChange={(dotSize) => update({ dotSize })} />
          )}
          {hasCircle(config.shape) && (
            <SliderField label="Kreisradius" unit="px" min={2} max={60} value={config.circleRadius} onChange={(circleRadius) => update({ circleRadius })} />
          )}
          {config.shape === 'circleDot' && (
            <p className="xh-hint">Zwei Linien kreuzen sich genau in der Mitte und reichen bis an den Kreis. Sie teilen ihn in vier gleiche Viertel.</p>
          )}
        </div>
      )}
      {tab === 'outline' && (
        <div className="xh-group" role="group" aria-label="Kontur und Schatten">
          <div className="xh-toggle-row">
            <div>
              <div className="xh-row-title">Kontur</div>
              <div className="xh-row-text">{config.shape === 'crossOutline' ? 'Bei „Kreuz + Kontur“ immer an' : 'Bleibt auf hellen und dunklen Flächen sichtbar'}</div>
            </div>
            <Toggle label="Kontur" checked={outlineDrawn(config)} disabled={config.shape === 'crossOutline'} onChange={(outline) => update({ outline })} />
          </div>
          {outlineDrawn(config) && (
            <div className="xh-indent">
              <SliderField label="Konturstärke" unit="px" min={1} max={4} value={config.outlineThickness} onChange={(outlineThickness) => update({ outlineThickness })} />
              <div className="xh-color-row">
                <span className="xh-row-title">Konturfarbe</span>
                <ColorWell color={config.outlineColor} onChange={(outlineColor) => update({ outlineColor })} />
              </div>
            </div>
          )}
          <div className="xh-toggle-row">
            <div>
              <div className="xh-row-title">Schatten</div>
              <div className="xh-row-text">Weicher Schatten für mehr Kontrast</div>
            </div>
            <Toggle label="Schatten" checked={config.shadow} onChange={(shadow) => update({ shadow })} />
          </div>
        </div>
      )}
    </section>
  );
}

function SliderField({ label, unit, min, max, value, onChange }: { label: string; unit: string; min: number; max: number; value: number; onChange: (v: number) => void }) {
  return (
    <label className="xh-slider">
      <span className="xh-slider-head">
        <span>{label}</span>
        <span className="xh-slider-value">
          {value} {unit}
        </span>
      </span>
      <input type="range" aria-label={label} min={min} max={max} value={value} onChange={(e) => onChange(Number(e.target.value))} />
    </label>
  );
}

function ColorWell({ color, onChange }: { color: string; onChange: (c: string) => void }) {
  return (
    <span className="xh-well" data-tip="Farbe wählen" style={{ background: color }}>
      <input type="color" aria-label="Farbe wählen" value={color.toLowerCase()} onChange={(e) => onChange(e.target.value.toUpperCase())} />
    </span>
  );
}

function ColorField({ color, onChange }: { color: string; onChange: (c: string) => void }) {
  const [text, setText] = useState(color.toUpperCase());
  useEffect(() => setText(color.toUpperCase()), [color]);
  return (
    <div className="xh-color-field">
      <ColorWell color={color} onChange={onChange} />
      <label className="xh-hex">
        <span>HEX</span>
        <input
          type="text"
          aria-label="HEX"
          maxLength={7}
          spellCheck={false}
          value={text}
          onChange={(e) => {
            const next = e.target.value.toUpperCase();
            setText(next);
            if (/^#[0-9A-F]{6}$/.test(next)) onChange(next);
          }}
          onBlur={() => setText(color.toUpperCase())}
        />
      </label>
    </div>
  );
}

function CrosshairHotkeyCard({ state, hook }: { state: CrosshairState; hook: CrosshairHook }) {
  const [capturing, setCapturing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const capturingRef = useRef(false);

  const save = (mods: number, vk: number, done: string) => {
    setSaving(true);
    return hook
      .run(() => api.setCrosshairHotkey(mods, vk))
      .then(
        () => setNote(done),
        () => setNote(null),
      )
      .finally(() => setSaving(false));
  };

  useEffect(() => {
    if (!capturing) return;
    capturingRef.current = true;
    let ended = false;
    const end = (after?: Promise<unknown>) => {
      if (ended) return;
      ended = true;
      setCapturing(false);
      void (after ?? Promise.resolve()).finally(() => api.crosshairCaptureHotkey(false).catch(() => {}));
    };
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (MODIFIER_KEYS.includes(e.key)) return;
      if (e.key === 'Escape' && !e.ctrlKey && !e.altKey && !e.shiftKey) {
        end();
        return;
      }
      const mods = (e.ctrlKey ? 2 : 0) + (e.altKey ? 1 : 0) + (e.shiftKey ? 4 : 0);
      end(save(mods, e.keyCode, 'Gespeichert, gilt sofort.'));
    };
    window.addEventListener('keydown', onKey, true);
    cancelRef.current = () => end();
    return () => {
      window.removeEventListener('keydown', onKey, true);
      // Leaving the page during a capture ends it too.
      if (!ended) {
        ended = true;
        api.crosshairCaptureHotkey(false).catch(() => {});
      }
      capturingRef.current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [capturing]);
  const cancelRef = useRef<() => void>(() => {});

  const start = () => {
    setNote(null);
    hook.setError(null);
    api.crosshairCaptureHotkey(true).catch(() => {});
    setCapturing(true);
  };

  return (
    <section className="xh-block">
      <h3 className="xh-block-title">Schnellsteuerung im Spiel</h3>
      <p className="xh-block-text">Öffnet oben rechts ein kleines Popup. Damit änderst du Form, Größe, Farbe und Deckkraft, ohne das Spiel zu verlassen.</p>
      <div className="xh-line">
        <span className="xh-row-title">Hotkey</span>
        <kbd className={capturing ? 'keycap xh-capture' : 'keycap'}>{capturing ? 'Tastenkombination drücken …' : state.hotkey.label}</kbd>
        <Button loading={saving} onClick={() => (capturing ? cancelRef.current() : start())}>
          {capturing ? 'Abbrechen' : 'Neue Kombination aufnehmen'}
        </Button>
        {!state.hotkey.isDefault && (
          <Button variant="ghost" icon={RotateCcw} disabled={saving || capturing} onClick={() => void save(0, 113, 'F2 wiederhergestellt.')}>
            F2 wiederherstellen
          </Button>
        )}
      </div>
      <p className="xh-note">
        {capturing
          ? 'Drücke die gewünschte Taste, optional mit Strg, Alt oder Umschalt. Esc bricht ab.'
          : (note ??
            'Erlaubt: F1 bis F11, Einfg/Entf/Pos1/Ende/Bild ↑↓, Pause und Ziffernblock. Buchstaben und Zahlen nur mit Strg oder Alt. Belegte Kombinationen werden erkannt.')}
      </p>
      <p className="xh-note">Solange das Crosshair aktiv ist, gehört der Hotkey Quellarc. Andere Programme und Spiele erhalten diese Taste dann nicht.</p>
    </section>
  );
}

function CrosshairMonitorCard({ state, hook }: { state: CrosshairState; hook: CrosshairHook }) {
  const count = state.monitors.length;
  const known = state.monitors.some((m) => m.id === state.monitor);
  return (
    <section className="xh-block">
      <h3 className="xh-block-title">Bildschirm</h3>
      <p className="xh-block-text">Das Fadenkreuz sitzt pixelgenau in der Mitte, unabhängig von Auflösung und Skalierung.</p>
      <div className="xh-line">
        <span className="xh-row-title">Anzeigen auf</span>
        <div className="xh-select">
          <Select
            label="Anzeigen auf"
            value={known && state.monitor ? state.monitor : ''}
            options={[{ value: '', label: 'Hauptbildschirm' }, ...state.monitors.map((m) => ({ value: m.id, label: m.label }))]}
            onChange={(v: string) => hook.run(() => api.setCrosshairMonitor(v === '' ? null : v)).catch(() => {})}
          />
        </div>
      </div>
      <p className="xh-note">
        {count > 1 ? `${count} Bildschirme erkannt.` : 'Ein Bildschirm erkannt.'} Ändert sich die Auflösung oder wird ein Bildschirm getrennt, rückt das
        Fadenkreuz automatisch nach (spätestens nach 2 Sekunden).
      </p>
    </section>
  );
}

const COMPAT: { term: string; text: string; tone: 'success' | 'danger' }[] = [
  { term: 'Fenstermodus', text: 'Wird unterstützt', tone: 'success' },
  { term: 'Randloses Vollbild (Borderless)', text: 'Wird unterstützt (empfohlen)', tone: 'success' },
  {
    term: 'Exklusives Vollbild',
    text: 'Meist nicht sichtbar: Das System zeichnet dort keine anderen Fenster über das Spiel. Stelle das Spiel auf „Randlos“ oder „Vollbild im Fenster“.',
    tone: 'danger',
  },
  { term: 'Mehrere Bildschirme und Skalierung (DPI)', text: 'Wird unterstützt (Bildschirm oben wählen)', tone: 'success' },
];

function CompatibilityCard() {
  return (
    <section className="xh-block xh-compat">
      <h3 className="xh-block-title">Kompatibilität und Anticheat</h3>
      <p className="xh-block-text">
        Das Crosshair ist ein normales, durchklickbares Fenster über dem Bildschirm. Quellarc greift nicht in Spiele ein: keine Injektion von
        DLLs, keine Hooks, kein Zugriff auf Speicher, Grafik oder Spieldateien. Schutzsysteme gegen Cheats werden nicht umgangen.
      </p>
      <dl className="xh-compat-list">
        {COMPAT.map((row) => (
          <div key={row.term} className="xh-compat-row">
            <dt>
              <span className="xh-dot" style={{ background: `var(--${row.tone})` }} />
              {row.term}
            </dt>
            <dd>{row.text}</dd>
          </div>
        ))}
      </dl>
      <p className="xh-note">
        Manche Spiele oder Turnierregeln untersagen Overlays mit Fadenkreuz, und einzelne Spiele können Fenster über sich ausblenden. Das ist eine
        Einschränkung des Spiels. Quellarc versucht nicht, das zu umgehen. Im Zweifel die Regeln des Spiels prüfen.
      </p>
    </section>
  );
}
