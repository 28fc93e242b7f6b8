// The sessions of the day chosen in the heat map.
import { X } from 'lucide-react';
import { Alert, Badge, Card, CoverImage, EmptyState, formatDayMonth, formatDuration, formatLongDay, formatTime, useAsync } from '../../components';
import { api } from '../../bridge';
import type { Navigate } from '../../shell/pages';
import { useTracking } from '../../tracking/TrackingContext';
import { dateText, sessionsText } from './analytics';
import type { DaySession, DaySessions } from './types';

/** A session's start or end: the time on the chosen day, else the short date and the time. */
function instantText(unix: number, day: string): string {
  const date = dateText(new Date(unix * 1000));
  return date === day ? formatTime(unix) : `${formatDayMonth(date)} ${formatTime(unix)}`;
}

export function sessionSpan(s: DaySession, day: string): string {
  const end = s.status === 'active' ? 'jetzt' : s.endedAt != null ? instantText(s.endedAt, day) : '–';
  return `${instantText(s.startedAt, day)} bis ${end}`;
}

export function DayPanel({ date, onClose, onNavigate }: { date: string; onClose: () => void; onNavigate: Navigate }) {
  const { dataVersion } = useTracking();
  const day = useAsync(() => api.daySessions(date) as unknown as Promise<DaySessions>, [date, dataVersion]);
  const data = day.data?.date === date ? day.data : undefined;
  const subtitle =
    data === undefined
      ? day.loading
        ? 'Lädt …'
        : undefined
      : data.seconds > 0
        ? `${formatDuration(data.seconds)} · ${sessionsText(data.sessions.length)}`
        : 'Kein Spiel an diesem Tag';
  return (
    <Card
      title={formatLongDay(date)}
      subtitle={subtitle}
      className="an-day"
      action={
        <button type="button" className="an-icon-button" aria-label="Tagesdetails schließen" data-tip="Tagesdetails schließen" onClick={onClose}>
          <X size={15} aria-hidden />
        </button>
      }
    >
      {day.error !== null && (
        <Alert tone="error">{day.error}</Alert>
      )}
      {data && data.sessions.length === 0 && <EmptyState compact title="Ein spielfreier Tag" />}
      {data && data.sessions.length > 0 && (
        <ul className="an-day-list">
          {data.sessions.map((s) => (
            <li key={s.id}>
              <SessionTitle session={s} date={date} onNavigate={onNavigate} />
              {s.status === 'active' && (
                <Badge tone="accent" dot>
                  Läuft
                </Badge>
              )}
              <span className="an-day-seconds num">{formatDuration(s.secondsOnDay)}</span>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

function SessionTitle({ session: s, date, onNavigate }: { session: DaySession; date: string; onNavigate: Navigate }) {
  const content = (
    <>
      <CoverImage art={s.art} name={s.gameName} className="an-cover" />
      <span className="an-day-text">
        <span className="an-day-name">{s.gameName}</span>
        <span className="an-day-span">
          {sessionSpan(s, date)}
          {s.secondsOnDay < s.totalSeconds && ` · Session gesamt ${formatDuration(s.totalSeconds)}`}
        </span>
      </span>
    </>
  );
  if (s.titleId == null) return <span className="an-day-title">{content}</span>;
  const titleId = s.titleId;
  return (
    <button type="button" className="an-day-title an-link" onClick={() => onNavigate({ name: 'game', titleId })}>
      {content}
    </button>
  );
}
