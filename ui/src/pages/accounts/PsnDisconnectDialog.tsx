// Disconnecting PlayStation, with or without deleting its data.
import { useRef, useState } from 'react';
import { api, errorText, type PsnStatus } from '../../bridge';
import { Alert, Button, Modal } from '../../components/ui';

export function PsnDisconnectDialog({ open, onClose, onDone }: { open: boolean; onClose: () => void; onDone: (status: PsnStatus) => void }) {
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);

  const disconnect = async (deleteData: boolean) => {
    setRunning(true);
    setError(null);
    try {
      const status = (await api.psnDisconnect(deleteData)) as PsnStatus;
      onDone(status);
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setRunning(false);
    }
  };

  const close = () => {
    setError(null);
    onClose();
  };

  return (
    <Modal
      open={open}
      title="PlayStation trennen?"
      locked={running}
      onClose={close}
      initialFocus={cancelRef}
      actions={
        <>
          <Button variant="ghost" buttonRef={cancelRef} disabled={running} onClick={close}>
            Abbrechen
          </Button>
          <Button variant="danger" disabled={running} onClick={() => void disconnect(true)}>
            Trennen und Daten löschen
          </Button>
          <Button variant="primary" disabled={running} onClick={() => void disconnect(false)}>
            Trennen
          </Button>
        </>
      }
    >
      <p>Das Erneuerungstoken wird aus dem Schlüsselbund des Systems entfernt. Quellarc fragt PlayStation danach nicht mehr ab.</p>
      <p>
        <strong>Trennen</strong> behält importierte Spiele, Sonys Gesamtspielzeiten und geschätzte Sessions.{' '}
        <strong>Trennen und Daten löschen</strong> entfernt alle Daten von PlayStation endgültig. Deine Daten von Steam bleiben in beiden Fällen unberührt.
      </p>
      {error && (
        <Alert tone="error">
          <span className="selectable">{error}</span>
        </Alert>
      )}
    </Modal>
  );
}
