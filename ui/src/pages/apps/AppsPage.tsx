// Time in ordinary programs beside gaming: the switch, today's and the week's figures, the
// tracked applications and the suggestions that are switched off.
import { useCallback, useEffect, useState, type CSSProperties } from 'react';
import { AppWindow, Plus, Trash2, Trophy } from 'lucide-react';
import { api, errorText, events, type UnlistenFn } from '../../bridge';
import { Toggle } from '../../components';
import { formatDayLabel, formatDuration, formatNumber } from '../../components/format';
import { useAsync } from '../../components/hooks';
import { Select } from '../../components/Select';
import { Alert, Button, ConfirmDialog, EmptyState, PageHeader } from '../../components/ui';
import { AddAppDialog } from './AddAppDialog';
import { AppIcon } from './AppIcon';
import { APP_MODES, brandColor, modeHint, orderedEnabled, removeBody, runningCount, runningText, shareOf, topApp } from './apps';
import type { AppUsage, AppsOverview } from './types';
import { WeekBars } from './WeekBars';
import './apps.css';

const REFRESH_MS = 30_000;

type Mode = (typeof APP_MODES)[number]['value'];

const tint = (exe: string) => ({ '--brand': brandColor(exe) }) as CSSProperties;

export function AppsPage() {
  const [reload, setReload] = useState(0);
  const [busy, setBusy] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [addOpen, setAddOpen] = useState(false);
  const [removing, setRemoving] = useState<AppUsage | null>(null);
  const overview = useAsync(() => api.appsOverview() as Promise<AppsOverview>, [reload]);
  const bump = useCallback(() => setReload((r) => r + 1), []);

  useEffect(() => {
    let alive = true;
    let unlisten: UnlistenFn | null = null;
    events.onAppsChanged(bump).then(
      (un) => (alive ? (unlisten = un) : un()),
      () => {},
    );
    const timer = setInterval(bump, REFRESH_MS);
    return () => {
      alive = false;
      unlisten?.();
      clearInterval(timer);
    };
  }, [bump]);

  const act = async (key: string, action: () => Promise<unknown>): Promise<boolean> => {
    setBusy(key);
    setActionError(null);
    let ok = false;
    try {
      await action();
      ok = true;
    } catch (e) {
      setActionError(errorText(e));
    } finally {
      setBusy(null);
      bump();
    }
    return ok;
  };

  const data = overview.data;
  const on = data?.enabled === true;
  const setTracking = (enabled: boolean) => act('master', () => api.setAppTracking(enabled));
  const setEnabled = (app: AppUsage, enabled: boolean) => act(`app-${app.id}`, () => api.updateTrackedApp(app.id, app.name, app.mode, enabled));
  const setMode = (app: AppUsage, mode: string) => act(`mode-${app.id}`, () => api.updateTrackedApp(app.id, app.name, mode, app.enabled));
  const remove = async () => {
    const app = removing;
    if (!app) return;
    if (await act('remove', () => api.deleteTrackedApp(app.id))) setRemoving(null);
  };

  const error = overview.error ?? actionError;

  return (
    <div className="apps-page">
      <PageHeader
        title="Apps"
        subtitle="Deine Zeit in Programmen neben dem Gaming. Getrennt von Spielzeit, Statistiken und Wrapped."
        actions={
          on ? (
            <>
              <span className="apps-master">
                <span className="apps-master-label">App-Tracking</span>
                <Toggle label="App-Tracking" checked disabled={busy !== null} onChange={(v) => void setTracking(v)} />
              </span>
              <Button variant="primary" icon={Plus} onClick={() => setAddOpen(true)}>
                App hinzufügen
              </Button>
            </>
          ) : undefined
        }
      />
      {error && (
        <Alert tone="error">
          <span className="selectable">{error}</span>
        </Alert>
      )}
      {data && !on && <OptIn busy={busy === 'master'} onEnable={() => void setTracking(true)} />}
      {data && on && (
        <AppsBody
          data={data}
          busy={busy}
          onToggle={(app, v) => void setEnabled(app, v)}
          onMode={(app, m) => void setMode(app, m)}
          onRemove={setRemoving}
        />
      )}
      <AddAppDialog open={addOpen} onClose={() => setAddOpen(false)} onAdded={bump} />
      <ConfirmDialog
        open={removing !== null}
        danger
        title={`${removing?.name || 'App'} entfernen?`}
        confirmLabel="Entfernen"
        busy={busy === 'remove'}
        onConfirm={() => void remove()}
        onCancel={() => setRemoving(null)}
      >
        <p>{removeBody(formatDuration(removing?.totalSeconds ?? 0))}</p>
      </ConfirmDialog>
    </div>
  );
}

function OptIn({ busy, onEnable }: { busy: boolean; onEnable: () => void }) {
  return (
    <section className="apps-optin glass">
      <div className="apps-optin-icons">
        <AppIcon exeName="spotify.exe" name="Spotify" size={52} />
        <AppIcon exeName="code.exe" name="VS Code" size={52} className="apps-optin-middle" />
        <AppIcon exeName="discord.exe" name="Discord" size={52} />
      </div>
      <h2 className="apps-optin-title">Wie viel Zeit steckt in Spotify, VS Code und Discord?</h2>
      <p className="apps-optin-text">
        Quellarc erfasst auf Wunsch auch deine Apps. Nur was in deiner Liste steht, Fenstertitel werden nie gespeichert, und alles bleibt auf diesem PC.
      </p>
      <Button variant="primary" loading={busy} onClick={onEnable}>
        App-Tracking einschalten
      </Button>
    </section>
  );
}

interface BodyProps {
  data: AppsOverview;
  busy: string | null;
  onToggle: (app: AppUsage, enabled: boolean) => void;
  onMode: (app: AppUsage, mode: string) => void;
  onRemove: (app: AppUsage) => void;
}

function AppsBody({ data, busy, onToggle, onMode, onRemove }: BodyProps) {
  const enabled = orderedEnabled(data.apps);
  const off = data.apps.filter((a) => !a.enabled);
  const top = topApp(enabled);
  const running = runningText(runningCount(data.apps));
  const locked = busy !== null;

  return (
    <>
      {data.paused && <Alert tone="warning">Das Tracking ist pausiert. Apps werden erst wieder erfasst, wenn du es in den Einstellungen fortsetzt.</Alert>}
      <div className="apps-hero">
        <section className="apps-today glass" aria-label="Heute in Apps">
          <div className="apps-today-figures">
            <div className="eyebrow">Heute in Apps</div>
            <div className="apps-today-value kpi">{data.todaySeconds === 0 ? '0 Min.' : formatDuration(data.todaySeconds)}</div>
            <div className="apps-today-state">
              {running ? (
                <>
                  <span className="live-dot" aria-hidden /> {running}
                </>
              ) : (
                'Gerade keine App aktiv'
              )}
            </div>
          </div>
          <WeekBars days={data.days} />
        </section>
        <div className="apps-tiles">
          <section className="apps-tile glass">
            <div className="eyebrow">Letzte 7 Tage</div>
            <div className="apps-tile-value kpi">{formatDuration(data.weekSeconds)}</div>
            <div className="apps-tile-note">Ø {formatDuration(Math.round(data.weekSeconds / 7))} pro Tag</div>
          </section>
          <section className="apps-tile glass" style={top ? tint(top.exeName) : undefined} data-tinted={top ? '' : undefined}>
            <div className="eyebrow apps-tile-eyebrow">
              <Trophy size={12} aria-hidden /> Meistgenutzt
            </div>
            {top ? (
              <div className="apps-top">
                <AppIcon exeName={top.exeName} name={top.name} size={34} />
                <div className="apps-top-text">
                  <div className="apps-top-name">{top.name}</div>
                  <div className="apps-tile-note">{formatDuration(top.weekSeconds)} in 7 Tagen</div>
                </div>
              </div>
            ) : (
              <div className="apps-tile-note">Noch keine Zeit erfasst</div>
            )}
          </section>
        </div>
      </div>

      <h2 className="apps-heading">
        Erfasste Apps <span className="apps-count num">{formatNumber(enabled.length)}</span>
      </h2>
      {enabled.length === 0 ? (
        <EmptyState compact icon={AppWindow} title="Keine App eingeschaltet" description="Schalte unten einen Vorschlag ein oder füge eine eigene App hinzu." />
      ) : (
        <div className="apps-grid">
          {enabled.map((app) => (
            <AppCard key={app.id} app={app} share={shareOf(app, enabled)} locked={locked} onToggle={onToggle} onMode={onMode} onRemove={onRemove} />
          ))}
        </div>
      )}

      {off.length > 0 && (
        <>
          <h2 className="apps-heading">
            Weitere Vorschläge <span className="apps-count num">{formatNumber(off.length)}</span>
          </h2>
          <div className="apps-chips">
            {off.map((app) => (
              <div className="apps-chip" key={app.id} style={tint(app.exeName)}>
                <AppIcon exeName={app.exeName} name={app.name} size={30} className="apps-chip-icon" />
                <span className="apps-chip-name">{app.name}</span>
                <Toggle label={`${app.name} erfassen`} checked={false} disabled={locked} onChange={(v) => onToggle(app, v)} />
                {!app.builtin && <RemoveButton app={app} size={14} onRemove={onRemove} />}
              </div>
            ))}
          </div>
        </>
      )}
      <p className="apps-note">
        „Im Vordergrund“ zählt nur, solange das Fenster vorne ist und du in den letzten 5 Minuten Maus oder Tastatur benutzt hast. „Wenn etwas läuft“ erkennt Wiedergabe am
        Fenstertitel (z. B. „Künstler - Song“ bei Spotify). Der Titel wird dabei nur gelesen, nie gespeichert.
      </p>
    </>
  );
}

function RemoveButton({ app, size, onRemove }: { app: AppUsage; size: number; onRemove: (app: AppUsage) => void }) {
  return (
    <button type="button" className="apps-remove" aria-label={`${app.name} entfernen`} data-tip="Entfernen" onClick={() => onRemove(app)}>
      <Trash2 size={size} aria-hidden />
    </button>
  );
}

function AppCard({
  app,
  share,
  locked,
  onToggle,
  onMode,
  onRemove,
}: {
  app: AppUsage;
  share: { fill: number; percent: number };
  locked: boolean;
  onToggle: BodyProps['onToggle'];
  onMode: BodyProps['onMode'];
  onRemove: BodyProps['onRemove'];
}) {
  return (
    <article className={'apps-card glass' + (app.active ? ' is-active' : '')} style={tint(app.exeName)} aria-label={app.name}>
      <div className="apps-card-head">
        <AppIcon exeName={app.exeName} name={app.name} />
        <div className="apps-card-title">
          <div className="apps-card-name">{app.name}</div>
          <div className="apps-card-state">
            {app.active ? (
              <>
                <span className="live-dot" aria-hidden /> Läuft gerade
              </>
            ) : app.lastUsedAt != null ? (
              `Zuletzt ${formatDayLabel(app.lastUsedAt)}`
            ) : (
              'Noch nicht genutzt'
            )}
          </div>
        </div>
        <Toggle label={`${app.name} erfassen`} checked disabled={locked} onChange={(v) => onToggle(app, v)} />
      </div>
      <div className="apps-card-today">
        <span className="apps-card-today-value kpi">{app.todaySeconds === 0 ? '–' : formatDuration(app.todaySeconds)}</span> heute
      </div>
      <div className="apps-share" data-tip={`${share.percent} % deiner App-Zeit in 7 Tagen`}>
        <div className="apps-share-fill" style={{ width: `${share.fill}%` }} />
      </div>
      <div className="apps-card-figures">
        <span>
          <strong>{formatDuration(app.weekSeconds)}</strong> 7 Tage
        </span>
        <span>
          <strong>{formatDuration(app.totalSeconds)}</strong> gesamt
        </span>
      </div>
      <div className="apps-card-foot">
        <span data-tip={modeHint(app.mode) || undefined}>
          <Select<Mode> label={`Messung für ${app.name}`} value={app.mode as Mode} options={APP_MODES} disabled={locked} onChange={(m) => onMode(app, m)} />
        </span>
        {!app.builtin && <RemoveButton app={app} size={15} onRemove={onRemove} />}
      </div>
    </article>
  );
}
