// One session: view its facts, correct its times, or delete it.
import { useEffect, useRef, useState } from 'react';
import { api, errorText, type SessionRecord } from '../../bridge';
import { Alert, Button, Modal, formatDateTime, formatDuration, platformLongLabel } from '../../components';
import { SessionTimesFields } from './SessionTimesFields';
import { fromLocalInput, toLocalInput, validateSessionTimes } from './sessionTimes';
import './dialogs.css';

type Mode = 'view' | 'edit' | 'delete';

export function sourceText(source: string): string {
  if (source === 'manual') return 'Manuell eingetragen';
  if (source === 'estimated') return 'Geschätzt (Onlinestatus der PlayStation)';
  return 'Automatisch erfasst (PC)';
}

export function SessionDialog({
  session,
  onClose,
  onChanged,
  onOpenGame,
}: {
  session: SessionRecord | null;
  onClose: () => void;
  onChanged: () => void;
  onOpenGame?: (titleId: number) => void;
}) {
  const [mode, setMode] = useState<Mode>('view');
  const [start, setStart] = useState('');
  const [end, setEnd] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    setMode('view');
    setError(null);
    if (session) {
      setStart(toLocalInput(session.startedAt));
      setEnd(toLocalInput(session.endedAt ?? session.lastSeenAt));
    }
  }, [session]);

  // The dialog stays open across modes; move the focus as each mode asks.
  useEffect(() => {
    if (mode === 'delete') cancelRef.current?.focus();
    else if (mode === 'view') closeRef.current?.focus();
  }, [mode]);

  if (!session) return null;
  const running = session.status === 'active';

  const save = async () => {
    const message = validateSessionTimes(start, end);
    if (message) {
      setError(message);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await api.updateSession(session.id, fromLocalInput(start)!, fromLocalInput(end)!);
      onChanged();
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    setBusy(true);
    setError(null);
    try {
      await api.deleteSession(session.id);
      onChanged();
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const back = () => {
    setMode('view');
    setError(null);
  };

  let title: string;
  let body: JSX.Element;
  let actions: JSX.Element;
  if (mode === 'edit') {
    title = 'Session bearbeiten';
    body = (
      <>
        <SessionTimesFields start={start} end={end} onStart={setStart} onEnd={setEnd} disabled={busy} />
        <p className="dialog-hint">Die Session wird danach als „bearbeitet“ markiert. Die Quelle bleibt erhalten.</p>
      </>
    );
    actions = (
      <>
        <Button variant="ghost" disabled={busy} onClick={back}>
          Abbrechen
        </Button>
        <Button variant="primary" loading={busy} onClick={() => void save()}>
          Speichern
        </Button>
      </>
    );
  } else if (mode === 'delete') {
    title = 'Session löschen?';
    body = (
      <p>
        {session.gameName}, {formatDateTime(session.startedAt)} ({formatDuration(Math.max(0, session.durationSeconds))}) wird dauerhaft entfernt. Das kann nicht
        rückgängig gemacht werden.
      </p>
    );
    actions = (
      <>
        <Button variant="ghost" buttonRef={cancelRef} disabled={busy} onClick={back}>
          Abbrechen
        </Button>
        <Button variant="danger" loading={busy} onClick={() => void remove()}>
          Endgültig löschen
        </Button>
      </>
    );
  } else {
    title = session.gameName;
    body = (
      <>
        <SessionFacts session={session} />
        {running && <p className="dialog-hint">Eine laufende Session kann erst nach ihrem Ende bearbeitet oder gelöscht werden.</p>}
      </>
    );
    const titleId = session.titleId;
    actions = (
      <>
        {onOpenGame && titleId != null && (
          <Button variant="ghost" className="dialog-left" onClick={() => onOpenGame(titleId)}>
            Zum Spiel
          </Button>
        )}
        {!running && (
          <>
            <Button variant="ghost" onClick={() => setMode('delete')}>
              Löschen
            </Button>
            <Button variant="secondary" onClick={() => setMode('edit')}>
              Bearbeiten
            </Button>
          </>
        )}
        <Button variant="primary" buttonRef={closeRef} onClick={onClose}>
          Schließen
        </Button>
      </>
    );
  }

  return (
    <Modal
      open
      title={title}
      locked={busy}
      onClose={onClose}
      initialFocus={closeRef}
      actions={actions}
    >
      {body}
      {error !== null && <Alert tone="error">{error}</Alert>}
    </Modal>
  );
}

function SessionFacts({ session }: { session: SessionRecord }) {
  const running = session.status === 'active';
  const rows: [string, string][] = [['Beginn', formatDateTime(session.startedAt)]];
  if (running) {
    rows.push(['Status', 'läuft gerade']);
  } else {
    rows.push(['Ende', session.endedAt != null ? formatDateTime(session.endedAt) : `~ ${formatDateTime(session.lastSeenAt)}`]);
    const seconds = session.endedAt == null ? session.lastSeenAt - session.startedAt : session.durationSeconds;
    rows.push(['Dauer', formatDuration(Math.max(0, seconds))]);
  }
  rows.push(['Plattform', platformLongLabel(session.platform, session.device)]);
  rows.push(['Quelle', sourceText(session.source)]);
  if (session.status === 'interrupted') rows.push(['Ende', 'unterbrochen (Standby, Absturz oder Neustart), letzter bestätigter Zeitpunkt']);
  if (session.endReason === 'idle') rows.push(['Beendet', 'wegen Inaktivität (AFK)']);
  if (session.editedAt != null) rows.push(['Bearbeitet', formatDateTime(session.editedAt)]);
  return (
    <dl className="facts">
      {rows.map(([label, value], i) => (
        <div key={i} className="facts-row">
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}
