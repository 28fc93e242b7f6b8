// The quick-control popup: visibility, shape, size, colour and opacity over a running game.
import { useEffect, useRef, useState } from 'react';
import { ArrowUpRight, Crosshair, X } from 'lucide-react';
import { api, Toggle } from '../global';
import { CrosshairGraphic } from '../crosshair/CrosshairGraphic';
import { crosshairColors, crosshairShapeLabels, crosshairShapes, shapePreviewConfig, sizeControl } from '../crosshair/model';
import { useCrosshairState } from '../crosshair/useCrosshairState';

export function PopupView() {
  const { state, updateConfig } = useCrosshairState();
  const [cardKey, setCardKey] = useState(0);
  const wasOpen = useRef(false);
  const popupOpen = state?.popupOpen ?? false;

  useEffect(() => {
    if (popupOpen && !wasOpen.current) setCardKey((k) => k + 1);
    wasOpen.current = popupOpen;
  }, [popupOpen]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') api.crosshairPopup(false, false).catch(() => {});
    };
    // Losing the focus closes the popup (the program ignores it right after opening).
    const onBlur = () => api.crosshairPopup(false, true).catch(() => {});
    window.addEventListener('keydown', onKey);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('blur', onBlur);
    };
  }, []);

  if (!state) return null;
  const c = state.config;
  const control = sizeControl(c.shape);
  const sizeValue = c[control.key];
  const color = c.color.toUpperCase();
  const custom = !crosshairColors.includes(color);
  const opacity = Math.round(c.opacity * 100);

  return (
    <div className="ov-popup-frame">
      <section key={cardKey} className="ov-popup" aria-label="Crosshair Control">
        <header className="ov-head">
          <span className="ov-head-icon" aria-hidden>
            <Crosshair size={15} strokeWidth={2} />
          </span>
          <div className="ov-head-text">
            <div className="ov-title">Crosshair Control</div>
            <div className="ov-status">
              <span className="ov-dot" style={{ background: state.visible ? 'var(--success)' : 'var(--text-muted)' }} />
              {state.visible ? 'Aktiv' : 'Ausgeblendet'}
            </div>
          </div>
          <button type="button" className="ov-close" aria-label="Schließen" data-tip="Schließen (Esc)" onClick={() => api.crosshairPopup(false, false).catch(() => {})}>
            <X size={15} />
          </button>
        </header>

        <div className="ov-row">
          <span>Fadenkreuz anzeigen</span>
          <Toggle label="Fadenkreuz anzeigen" checked={state.visible} onChange={(v) => api.setCrosshairVisible(v).catch(() => {})} />
        </div>

        <div className="ov-block">
          <div className="ov-label">Form</div>
          <div className="ov-shapes" role="radiogroup" aria-label="Form">
            {crosshairShapes.map((shape) => (
              <button
                key={shape}
                type="button"
                role="radio"
                aria-checked={c.shape === shape}
                aria-label={crosshairShapeLabels[shape]}
                data-tip={crosshairShapeLabels[shape]}
                className={c.shape === shape ? 'ov-shape selected' : 'ov-shape'}
                onClick={() => updateConfig({ shape })}
              >
                <CrosshairGraphic config={shapePreviewConfig(c, shape, 0.7)} extent={30} />
              </button>
            ))}
          </div>
        </div>

        <div className="ov-block">
          <div className="ov-label-row">
            <span className="ov-label">Größe</span>
            <span className="ov-value">{sizeValue} px</span>
          </div>
          <input
            type="range"
            aria-label="Größe"
            min={control.min}
            max={control.max}
            value={sizeValue}
            onChange={(e) => updateConfig({ [control.key]: Number(e.target.value) })}
          />
        </div>

        <div className="ov-block">
          <div className="ov-label">Farbe</div>
          <div className="ov-swatches">
            {crosshairColors.map((col) => (
              <button
                key={col}
                type="button"
                aria-label={`Farbe ${col}`}
                className={color === col ? 'ov-swatch selected' : 'ov-swatch'}
                style={{ background: col }}
                onClick={() => updateConfig({ color: col })}
              />
            ))}
            <label className={custom ? 'ov-swatch ov-custom selected' : 'ov-swatch ov-custom'} data-tip="Eigene Farbe" style={custom ? { background: c.color } : undefined}>
              <input type="color" aria-label="Eigene Farbe" value={c.color.toLowerCase()} onChange={(e) => updateConfig({ color: e.target.value.toUpperCase() })} />
            </label>
          </div>
        </div>

        <div className="ov-block">
          <div className="ov-label-row">
            <span className="ov-label">Transparenz</span>
            <span className="ov-value">{opacity} %</span>
          </div>
          <input type="range" aria-label="Transparenz" min={10} max={100} value={opacity} onChange={(e) => updateConfig({ opacity: Number(e.target.value) / 100 })} />
        </div>

        <footer className="ov-foot">
          <button type="button" className="ov-studio" onClick={() => api.openCrosshairStudio().catch(() => {})}>
            Crosshair Studio öffnen <ArrowUpRight size={13} />
          </button>
          <span className="ov-hint">
            <kbd>{state.hotkey.label}</kbd> / <kbd>Esc</kbd> schließt
          </span>
        </footer>
      </section>
    </div>
  );
}
