// Local data: what is stored, online metadata, the data folder, export, PlayStation and the reset.
import { useState } from 'react';
import { Download, FolderOpen, Trash2 } from 'lucide-react';
import { api } from '../../bridge';
import { Toggle } from '../../components';
import { formatBytes, formatCount } from '../../components/format';
import { Button, ConfirmDialog, StatusPill } from '../../components/ui';
import type { Navigate } from '../../shell/pages';
import { ControlRow, FactRow, SettingsSection } from '../../settings/Settings';
import { useTracking } from '../../tracking/TrackingContext';
import { PsnDisconnectDialog } from '../accounts/PsnDisconnectDialog';
import { psnLinked } from '../accounts/labels';
import { EXPORT_AVAILABLE } from './available';
import { NOT_YET_AVAILABLE, RESET_ROW_TEXT, exportNotice, resetAffectedText, resetKeptText, resetNotice } from './settings';
import type { SettingsInfo } from './types';
import { useSectionAction, type SectionContext } from './useSectionAction';

export function DataSection({ info, onNavigate, ...context }: { info: SettingsInfo; onNavigate: Navigate } & SectionContext) {
  const { busy, run } = useSectionAction(context);
  const { status, psn, setPsn } = useTracking();
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [disconnectOpen, setDisconnectOpen] = useState(false);
  const sessionsText = formatCount(info.storedSessions, 'Session', 'Sessions');
  const gameRunning = (status?.activeGames.length ?? 0) > 0;

  const sessionsValue = info.inMemory ? (
    <StatusPill tone="warning">Nur im Arbeitsspeicher</StatusPill>
  ) : info.databaseOk ? (
    sessionsText
  ) : (
    <StatusPill tone="danger">Fehler</StatusPill>
  );

  const reset = async () => {
    const done = await run('reset', async () => resetNotice(Number(await api.resetTrackingData()) || 0));
    if (done) setConfirmOpen(false);
  };

  return (
    <>
      <SettingsSection title="Lokale Daten" intro="Alles bleibt auf diesem PC. Quellarc hat kein Konto, keine Telemetrie und lädt deine Daten nirgendwo hoch.">
        <FactRow
          label="Spielzeiten"
          value={sessionsValue}
          note={info.inMemory ? 'Start ohne Speicherung. Daten gehen beim Beenden verloren.' : `${formatBytes(info.databaseSizeBytes)} · tägliche Sicherung`}
        />
        <FactRow
          label="Cover und Spieldaten"
          value={formatBytes(info.imageCacheBytes)}
          note={`${info.coverCount} Cover · ${info.metadataCount} von ${info.libraryGameCount} Spielen mit Daten aus dem Store`}
        />
        <ControlRow
          title="Spieldaten online ergänzen"
          text="Lädt fehlende Cover und Infos aus dem Steam Store. Übertragen werden nur die Kennungen der Spiele, nie Spielzeiten."
        >
          <Toggle
            label="Spieldaten online ergänzen"
            checked={info.onlineMetadata}
            disabled={busy !== null}
            onChange={(enabled) =>
              void run('online', async () => {
                await api.setOnlineMetadata(enabled);
              })
            }
          />
        </ControlRow>
        <ControlRow title="Datenordner" text="Datenbank, Sicherungen, Cover und Protokoll.">
          <Button
            variant="ghost"
            icon={FolderOpen}
            loading={busy === 'folder'}
            disabled={info.inMemory}
            onClick={() =>
              void run('folder', async () => {
                await api.openDataFolder();
              })
            }
          >
            Ordner öffnen
          </Button>
        </ControlRow>
      </SettingsSection>

      <SettingsSection title="Export und Löschen" intro="Deine Daten gehören dir. Du kannst sie jederzeit mitnehmen oder entfernen.">
        <ControlRow
          title="Daten exportieren"
          text={
            EXPORT_AVAILABLE
              ? `JSON enthält alle ${sessionsText} und die importierten Gesamtzeiten von PlayStation, CSV nur die Sessions.`
              : NOT_YET_AVAILABLE
          }
        >
          <Button
            icon={Download}
            loading={busy === 'export'}
            disabled={!EXPORT_AVAILABLE || busy !== null}
            onClick={() =>
              void run('export', async () => {
                const path = await api.exportTrackingData();
                return typeof path === 'string' ? exportNotice(path) : null;
              })
            }
          >
            Exportieren
          </Button>
        </ControlRow>
        {psnLinked(psn) && (
          <ControlRow
            title="PlayStation trennen"
            text="Meldet Quellarc bei Sony ab, wahlweise mit oder ohne Löschen der Daten von PlayStation. Steam ist nicht betroffen."
          >
            <Button onClick={() => setDisconnectOpen(true)}>Trennen …</Button>
          </ControlRow>
        )}
        <ControlRow title="Spielzeiten löschen" text={RESET_ROW_TEXT}>
          <Button variant="danger" icon={Trash2} disabled={info.storedSessions === 0 || busy !== null} onClick={() => setConfirmOpen(true)}>
            Löschen …
          </Button>
        </ControlRow>
      </SettingsSection>

      <p className="settings-footnote">
        Was genau gespeichert und übertragen wird, steht unter{' '}
        <button type="button" className="link-button" onClick={() => onNavigate({ name: 'privacy' })}>
          Datenschutz &amp; Transparenz
        </button>
        .
      </p>

      <ConfirmDialog
        open={confirmOpen}
        danger
        title="Alle Spielzeiten löschen?"
        confirmLabel="Endgültig löschen"
        busy={busy === 'reset'}
        onConfirm={() => void reset()}
        onCancel={() => setConfirmOpen(false)}
      >
        <p>{resetAffectedText()}</p>
        <p>{resetKeptText(gameRunning)}</p>
      </ConfirmDialog>
      <PsnDisconnectDialog
        open={disconnectOpen}
        onClose={() => setDisconnectOpen(false)}
        onDone={(next) => {
          setPsn(next);
          context.onChanged();
        }}
      />
    </>
  );
}
