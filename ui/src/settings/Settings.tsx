// Layout blocks of the settings-style pages: titled sections holding fact and control rows.
import { createContext, useContext, type ReactNode } from 'react';
import './settings.css';

const PaneContext = createContext(false);

/** Marks sections inside the settings page's pane: title above the card. */
export function SettingsPane({ children }: { children: ReactNode }) {
  return (
    <PaneContext.Provider value={true}>
      <div className="settings-pane">{children}</div>
    </PaneContext.Provider>
  );
}

export function SettingsSection({ title, intro, children }: { title: ReactNode; intro?: ReactNode; children?: ReactNode }) {
  const inPane = useContext(PaneContext);
  return (
    <section className={'set-section ' + (inPane ? 'set-section-stacked' : 'set-section-aside')}>
      <div className="set-section-inner">
        <div className="set-aside">
          <h2 className="set-title">{title}</h2>
          {intro != null && <p className="set-intro">{intro}</p>}
        </div>
        <div className="set-body">{children}</div>
      </div>
    </section>
  );
}

export function FactRow({ label, value, note }: { label: ReactNode; value: ReactNode; note?: ReactNode }) {
  return (
    <div className="set-row fact-row">
      <div className="fact-label">{label}</div>
      <div className="fact-value">
        <div className="selectable">{value}</div>
        {note != null && <div className="fact-note">{note}</div>}
      </div>
    </div>
  );
}

export function ControlRow({ title, text, children }: { title: ReactNode; text?: ReactNode; children?: ReactNode }) {
  return (
    <div className="set-row control-row">
      <div className="control-text">
        <div className="control-title">{title}</div>
        {text != null && <div className="control-desc">{text}</div>}
      </div>
      <div className="control-slot">{children}</div>
    </div>
  );
}

/** A hotkey shown as a keyboard cap. */
export function KeyCap({ children }: { children: ReactNode }) {
  return <kbd className="keycap">{children}</kbd>;
}
