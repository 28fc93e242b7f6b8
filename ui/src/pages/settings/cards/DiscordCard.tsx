// The settings card of the Discord presence: the switch, the connection state, a preview of
// what the profile shows, the two presence options and what others can see. It follows the
// program's "discord-status" events while it is shown.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { api, errorText, events, type DiscordStatus } from '../../../bridge';
import { Alert, CoverImage, DiscordMark, StatusPill, Toggle, formatClock, useNow, type Tone } from '../../../components';
import { ControlRow, FactRow, SettingsSection } from '../../../settings/Settings';
import { useTracking } from '../../../tracking/TrackingContext';
import './discord-card.css';

export interface DiscordPreview {
  details: string;
  state: string;
  startedAt: number | null;
  largeImage: string | null;
  largeText: string | null;
  buttons: { label: string; url: string }[];
}

export interface DiscordOptions {
  buttons: boolean;
  stats: boolean;
  apps: boolean;
}

export const discordStateLabels: Record<string, { label: string; tone: Tone }> = {
  not_configured: { label: 'Nicht eingerichtet', tone: 'neutral' },
  disabled: { label: 'Aus', tone: 'neutral' },
  discord_not_running: { label: 'Discord läuft nicht', tone: 'warning' },
  connecting: { label: 'Verbindet …', tone: 'accent' },
  connected: { label: 'Verbunden', tone: 'success' },
  error: { label: 'Fehler', tone: 'danger' },
};

/** Where a build gets its Discord application id. */
export const DISCORD_ID_SOURCE = 'CMakeLists.txt';
export const DISCORD_ID_NAME = 'ORRELIN_DISCORD_APP_ID';

function previewOf(status: DiscordStatus | null): DiscordPreview | null {
  const p = status?.preview as Partial<DiscordPreview> | null | undefined;
  if (!p || typeof p !== 'object') return null;
  return {
    details: String(p.details ?? ''),
    state: String(p.state ?? ''),
    startedAt: typeof p.startedAt === 'number' ? p.startedAt : null,
    largeImage: typeof p.largeImage === 'string' ? p.largeImage : null,
    largeText: typeof p.largeText === 'string' ? p.largeText : null,
    buttons: Array.isArray(p.buttons) ? p.buttons.filter((b) => b && typeof b.label === 'string') : [],
  };
}

function optionsOf(value: unknown): DiscordOptions {
  const o = (value ?? {}) as Partial<DiscordOptions>;
  return { buttons: o.buttons !== false, stats: o.stats === true, apps: o.apps === true };
}

function PreviewBox({ preview, now }: { preview: DiscordPreview; now: number }) {
  const { status: tracking } = useTracking();
  const game = tracking?.activeGames[0];
  const showCover = preview.largeImage != null && preview.startedAt != null && game != null;
  return (
    <div className="discord-preview">
      <div className="discord-preview-main">
        <div className="discord-preview-art" data-tip={preview.largeText ?? undefined}>
          {showCover ? <CoverImage art={game.art} name={game.name} kind="cover" /> : <DiscordMark size={18} />}
        </div>
        <div className="discord-preview-lines">
          <div className="discord-preview-title">Spielt Quellarc</div>
          <div>{preview.details}</div>
          <div className="discord-preview-muted">{preview.state}</div>
          {preview.startedAt != null && (
            <div className="discord-preview-muted num">{formatClock(Math.max(0, now - preview.startedAt))} vergangen</div>
          )}
        </div>
      </div>
      {preview.largeText != null && <div className="discord-preview-hover">Beim Überfahren des Bildes: {preview.largeText}</div>}
      {preview.buttons.map((b, i) => (
        <div key={i} className="discord-preview-button" data-tip={b.url}>
          {b.label}
        </div>
      ))}
    </div>
  );
}

export function DiscordCard() {
  const [status, setStatus] = useState<DiscordStatus | null>(null);
  const [options, setOptions] = useState<DiscordOptions | null>(null);
  const [appTracking, setAppTracking] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Events heard so far: an answer that arrives after an event sent while it was on its way may
  // hold an older connection state than that event.
  const eventsHeard = useRef(0);

  useEffect(() => {
    let alive = true;
    let unlisten: (() => void) | null = null;
    api.discordPresenceConfig().then(
      (o) => alive && setOptions(optionsOf(o)),
      (e: unknown) => alive && setError(errorText(e)),
    );
    api.appsOverview().then(
      (o) => {
        const enabled = (o as { enabled?: unknown } | null)?.enabled;
        if (alive && typeof enabled === 'boolean') setAppTracking(enabled);
      },
      () => {},
    );
    // An event is newer than the answer to the first request whenever it arrives first: a late
    // answer must not put the older status back.
    let heard = false;
    events
      .onDiscordStatus((s) => {
        heard = true;
        eventsHeard.current += 1;
        if (alive) setStatus(s);
      })
      .then((off) => {
        if (!alive) {
          off();
          return;
        }
        unlisten = off;
        api.discordStatus().then(
          (s) => alive && !heard && setStatus(s),
          (e: unknown) => alive && !heard && setError(errorText(e)),
        );
      });
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);

  const preview = previewOf(status);
  const now = useNow(1000, preview?.startedAt != null);
  const loaded = status != null;
  const configured = status?.configured === true;

  const setRpc = useCallback(async (enabled: boolean) => {
    setBusy(true);
    setError(null);
    const heardBefore = eventsHeard.current;
    try {
      const answer = await api.setDiscordRpc(enabled);
      // The presence thread reports every change of the connection as an event; the answer's own
      // part is the switch.
      setStatus((shown) =>
        shown && eventsHeard.current !== heardBefore ? { ...shown, enabled: answer.enabled, configured: answer.configured } : answer,
      );
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  }, []);

  const setOption = useCallback(
    async (key: 'stats' | 'apps', value: boolean) => {
      if (!options || busy) return;
      setBusy(true);
      setError(null);
      try {
        const next = await api.setDiscordPresenceConfig({ buttons: true, stats: options.stats, apps: options.apps, [key]: value });
        setOptions(optionsOf(next));
      } catch (e) {
        setError(errorText(e));
      } finally {
        setBusy(false);
      }
    },
    [options, busy],
  );

  const pill = status ? discordStateLabels[status.state] : undefined;
  const stats = options?.stats === true;
  const apps = options?.apps === true;

  let connectionNote: ReactNode = undefined;
  if (status?.message) connectionNote = status.message;
  else if (status?.state === 'connected') connectionNote = 'Über die Discord App auf diesem PC';

  return (
    <SettingsSection
      title="Discord Rich Presence"
      intro="Zeigt in deinem Profil auf Discord, was du gerade spielst. Standardmäßig eingeschaltet, du kannst es jederzeit abschalten."
    >
      <ControlRow
        title="Rich Presence"
        text={
          loaded && !configured
            ? 'Noch nicht verfügbar: Für diese Version von Quellarc ist keine Anwendung bei Discord hinterlegt.'
            : 'Aktualisiert deinen Status in Discord bei Spielstart, Spielende und Plattformwechsel. Beim Ausschalten oder Beenden von Quellarc wird er sofort entfernt.'
        }
      >
        <Toggle label="Discord Rich Presence" checked={configured && status?.enabled === true} disabled={busy || !loaded || !configured} onChange={setRpc} />
      </ControlRow>

      {loaded && !configured && (
        <div className="set-row">
          <Alert tone="info" title="Einrichtung erforderlich">
            Im Discord Developer Portal eine Anwendung „Quellarc“ anlegen und ihre Application ID in <code className="selectable">{DISCORD_ID_SOURCE}</code> (
            <code className="selectable">{DISCORD_ID_NAME}</code>) eintragen. Optional Bilder unter „Rich Presence → Art Assets“ hochladen und die Schlüssel dort
            eintragen. Anleitung: README → „Discord“.
          </Alert>
        </div>
      )}

      {configured && <FactRow label="Verbindung" value={pill ? <StatusPill tone={pill.tone}>{pill.label}</StatusPill> : null} note={connectionNote} />}

      {preview && <FactRow label={status?.state === 'connected' ? 'Wird angezeigt' : 'Vorschau'} value={<PreviewBox preview={preview} now={now} />} />}

      {configured && options && (
        <>
          <ControlRow
            title="Spielzeit anzeigen"
            text="Zeigt die heutige Spielzeit und die Gesamtspielzeit des laufenden Spiels (auf 5 Minuten abgerundet, höchstens alle 5 Minuten aktualisiert). Ohne Spiel: deine Spielzeit heute."
          >
            <Toggle label="Spielzeit in Discord anzeigen" checked={stats} disabled={busy} onChange={(v) => setOption('stats', v)} />
          </ControlRow>
          <ControlRow
            title="Apps anzeigen"
            text={
              <>
                Läuft kein Spiel, zeigt Discord die App, die du gerade nutzt, z. B. „Programmiert in Visual Studio Code“ oder „Hört Spotify“, mit Laufzeit
                {stats && ' und deiner Zeit heute'}. Spiele haben immer Vorrang. Nur Apps aus deiner Liste unter Apps, Fenstertitel oder Songs werden nie gesendet.
                {appTracking === false && (
                  <strong className="discord-warning"> App-Tracking ist gerade aus: Schalte es unter Apps ein, damit hier etwas erscheint.</strong>
                )}
              </>
            }
          >
            <Toggle label="Apps in Discord anzeigen" checked={apps} disabled={busy} onChange={(v) => setOption('apps', v)} />
          </ControlRow>
        </>
      )}

      <FactRow
        label="Datenschutz"
        value={
          <span className="discord-privacy">
            Sichtbar für alle, die dein Profil in Discord sehen: Spielname, Plattform, Beginn der laufenden Session, das Cover des Spiels
            {stats && ' sowie deine Spielzeit heute und die Gesamtspielzeit des Spiels'}
            {apps && '. Ohne Spiel: der Name der App, die du gerade nutzt, und seit wann'}. Keine Historie, keine Kontodaten. Quellarc spricht nur mit der Discord App
            auf diesem PC, ohne Anmeldung, Token oder Passwort. Das Cover wird als Bildadresse von Steam bzw. Sony übergeben und von Discord geladen.
          </span>
        }
      />

      {error && (
        <div className="set-row">
          <Alert tone="error">{error}</Alert>
        </div>
      )}
    </SettingsSection>
  );
}
