// The frame of one platform account: header with mark, name, account line, state and actions,
// then facts, extra content and a note.
import { useRef, type ReactNode } from 'react';
import type { BrandKey } from '../../components/format';
import { PlatformMark } from '../../components/marks';
import { Button, Modal, StatusPill } from '../../components/ui';
import type { ConnectionLabel } from './labels';

export function AccountGroup({ title, text, children }: { title: string; text: string; children: ReactNode }) {
  return (
    <section className="account-group" aria-label={title}>
      <div className="account-group-head">
        <h2 className="account-group-title">{title}</h2>
        <p className="account-group-text">{text}</p>
      </div>
      <div className="account-group-cards">{children}</div>
    </section>
  );
}

export interface Fact {
  label: string;
  value: ReactNode;
}

export function AccountCard(props: {
  platform: BrandKey;
  name: string;
  account: ReactNode;
  state: ConnectionLabel;
  actions?: ReactNode;
  facts: Fact[];
  extra?: ReactNode;
  note?: ReactNode;
}) {
  return (
    <article className="account-card" aria-label={props.name}>
      <header className="account-head">
        <PlatformMark platform={props.platform} variant="tile" size={36} />
        <div className="account-title">
          <h3 className="account-name">{props.name}</h3>
          <div className="account-line">{props.account}</div>
        </div>
        <StatusPill tone={props.state.tone}>{props.state.label}</StatusPill>
        {props.actions && <div className="account-actions">{props.actions}</div>}
      </header>
      <dl className="account-facts">
        {props.facts.map((f) => (
          <div className="account-fact" key={f.label}>
            <dt>{f.label}</dt>
            <dd>{f.value}</dd>
          </div>
        ))}
      </dl>
      {props.extra}
      {props.note != null && <p className="account-note">{props.note}</p>}
    </article>
  );
}

export function ErrorDetailsDialog({ open, title, problems, onClose }: { open: boolean; title: string; problems: string[]; onClose: () => void }) {
  const closeRef = useRef<HTMLButtonElement>(null);
  return (
    <Modal
      open={open}
      title={title}
      onClose={onClose}
      initialFocus={closeRef}
      actions={
        <Button buttonRef={closeRef} onClick={onClose}>
          Schließen
        </Button>
      }
    >
      {problems.length === 0 ? (
        <p>Zurzeit liegen keine Fehler vor.</p>
      ) : (
        <ul className="account-problems selectable">
          {problems.map((p, i) => (
            <li key={i}>{p}</li>
          ))}
        </ul>
      )}
    </Modal>
  );
}
