// Every session of the title; a running one ticks.
import type { SessionRecord } from '../../bridge';
import { PlatformChip, StatusPill, formatDate, formatDuration, formatTime, useNow } from '../../components';

function StatusCell({ session }: { session: SessionRecord }) {
  const status =
    session.status === 'active' ? (
      <StatusPill tone="accent">Läuft</StatusPill>
    ) : session.status === 'interrupted' ? (
      <StatusPill tone="warning">Unterbrochen</StatusPill>
    ) : (
      'Beendet'
    );
  return (
    <>
      {status}
      {session.source === 'manual' && (
        <span className="st-mark" data-tip="Von Hand eingetragen">
          manuell
        </span>
      )}
      {session.editedAt != null && (
        <span className="st-mark" data-tip="Von Hand korrigiert">
          bearbeitet
        </span>
      )}
    </>
  );
}

export function SessionTable({ sessions, onChoose }: { sessions: SessionRecord[]; onChoose: (s: SessionRecord) => void }) {
  const now = useNow(1000, sessions.some((s) => s.status === 'active'));
  return (
    <div className="st-wrap">
      <table className="st">
        <thead>
          <tr>
            <th>Datum</th>
            <th>Start</th>
            <th>Ende</th>
            <th className="st-right">Dauer</th>
            <th>Plattform</th>
            <th>Status</th>
          </tr>
        </thead>
        <tbody>
          {sessions.map((s) => {
            const running = s.status === 'active';
            return (
              <tr
                key={s.id}
                tabIndex={0}
                className={running ? 'is-running' : undefined}
                onClick={() => onChoose(s)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') onChoose(s);
                }}
              >
                <td>{formatDate(s.startedAt)}</td>
                <td>{formatTime(s.startedAt)}</td>
                <td>{s.endedAt != null ? formatTime(s.endedAt) : '–'}</td>
                <td className="st-right num">{formatDuration(running ? Math.max(0, now - s.startedAt) : s.durationSeconds)}</td>
                <td>
                  <PlatformChip platform={s.platform} device={s.device} estimated={s.source === 'estimated'} />
                </td>
                <td>
                  <StatusCell session={s} />
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
