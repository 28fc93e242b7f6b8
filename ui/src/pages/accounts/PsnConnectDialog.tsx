// Connecting PlayStation: the notice, consent, the two pages to open and the pasted NPSSO code.
import { useRef, useState } from 'react';
import { ExternalLink, ShieldCheck } from 'lucide-react';
import { api, errorText, type PsnStatus } from '../../bridge';
import { Alert, Button, Modal } from '../../components/ui';

export const PSN_WEB_DOMAIN = 'playstation.com';

export function PsnConnectDialog({
  open,
  consent,
  onConsent,
  onClose,
  onDone,
}: {
  open: boolean;
  consent: boolean;
  onConsent: (value: boolean) => void;
  onClose: () => void;
  onDone: (status: PsnStatus) => void;
}) {
  const [code, setCode] = useState('');
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  const close = () => {
    if (running) return;
    setCode('');
    setError(null);
    onClose();
  };

  const openPage = async (page: 'signin' | 'npsso') => {
    try {
      await api.openPsnPage(page);
    } catch (e) {
      setError(errorText(e));
    }
  };

  const connect = async () => {
    setRunning(true);
    setError(null);
    try {
      const status = (await api.psnConnect(code, consent)) as PsnStatus;
      onDone(status);
      setCode('');
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setRunning(false);
    }
  };

  return (
    <Modal
      open={open}
      title="PlayStation verbinden"
      wide
      locked={running}
      onClose={close}
      actions={
        <>
          <Button variant="ghost" disabled={running} onClick={close}>
            Abbrechen
          </Button>
          <Button variant="primary" loading={running} disabled={!consent || code.trim().length < 40} onClick={() => void connect()}>
            Verbinden
          </Button>
        </>
      }
    >
      <div className="psn-notice">
        <ShieldCheck size={16} aria-hidden />
        <ul>
          <li>
            Es gibt keine offizielle Schnittstelle von PlayStation. Quellarc nutzt dieselben inoffiziellen Endpunkte wie die
            Communitybibliothek psn-api. Sie können sich jederzeit ändern oder ausfallen, und die Nutzung ist nicht von Sony
            freigegeben.
          </li>
          <li>Quellarc fragt nie nach deinem Passwort für das PlayStation Network. Du meldest dich nur auf Sonys eigener Website an.</li>
          <li>
            Gespeichert wird nur ein Erneuerungstoken im Schlüsselbund des Systems, nicht in der Datenbank. Du kannst die
            Verbindung jederzeit trennen.
          </li>
          <li>
            Quellarc fragt etwa einmal pro Minute deinen Onlinestatus und alle 6 Stunden deine Spieleliste ab. Das geschieht
            direkt bei Sony, ohne andere Server. Spielzeiten verlassen deinen PC nicht.
          </li>
        </ul>
      </div>
      <label className="psn-consent">
        <input type="checkbox" checked={consent} onChange={(e) => onConsent(e.target.checked)} />
        Ich habe die Hinweise gelesen und möchte mein Konto bei PlayStation verbinden.
      </label>
      <ol className="psn-steps">
        <li>
          <p>Melde dich bei {PSN_WEB_DOMAIN} an.</p>
          <Button icon={ExternalLink} disabled={!consent} onClick={() => void openPage('signin')}>
            {PSN_WEB_DOMAIN} öffnen
          </Button>
        </li>
        <li>
          <p>
            Öffne danach im selben Browser die Seite mit deinem NPSSO Code und kopiere den Wert aus 64 Zeichen hinter{' '}
            <code>"npsso"</code>.
          </p>
          <Button icon={ExternalLink} disabled={!consent} onClick={() => void openPage('npsso')}>
            NPSSO Code abrufen
          </Button>
        </li>
        <li>
          <p>Füge den Code hier ein. Er wird nur zum Anmelden verwendet und nicht gespeichert.</p>
          <input
            ref={inputRef}
            className="psn-code"
            type="password"
            placeholder="NPSSO-Code"
            aria-label="NPSSO-Code"
            autoComplete="off"
            spellCheck={false}
            disabled={!consent || running}
            value={code}
            onChange={(e) => setCode(e.target.value)}
          />
        </li>
      </ol>
      {error && (
        <Alert tone="error">
          <span className="selectable">{error}</span>
        </Alert>
      )}
    </Modal>
  );
}
