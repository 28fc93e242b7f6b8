// The six all-time records: longest session and day, most played title, busiest day, streaks.
import type { ReactNode } from 'react';
import { Card, formatDate, formatDayMonth, formatDuration, formatShortDate } from '../../components';
import type { Navigate } from '../../shell/pages';
import { daysText, formatNumber } from './analytics';
import type { AnalyticsReport, Streak } from './types';

export function RecordsPanel({ records, onNavigate }: { records: AnalyticsReport['records']; onNavigate: Navigate }) {
  const { longestSession: session, longestDay: day, mostPlayedGame: game, mostSessionsDay: busiest, longestStreak, currentStreak } = records;
  const link = (titleId: number, text: string) =>
    titleId > 0 ? (
      <button type="button" className="an-link an-record-link" onClick={() => onNavigate({ name: 'game', titleId })}>
        {text}
      </button>
    ) : (
      text
    );
  return (
    <Card title="Persönliche Rekorde" subtitle="Seit Beginn der Aufzeichnung">
      <div className="an-records">
        <Record label="Längste Session" value={session ? formatDuration(session.seconds) : null}>
          {session && link(session.titleId, `${session.name} · ${formatDate(session.startedAt)}`)}
        </Record>
        <Record label="Längster Spieltag" value={day ? formatDuration(day.value) : null}>
          {day && formatShortDate(day.date)}
        </Record>
        <Record label="Meistgespieltes Spiel" value={game ? game.name : null}>
          {game && link(game.titleId, `${formatDuration(game.seconds)} insgesamt`)}
        </Record>
        <Record label="Meiste Sessions an einem Tag" value={busiest ? formatNumber(busiest.value) : null}>
          {busiest && formatShortDate(busiest.date)}
        </Record>
        <Record label="Längste Serie" value={longestStreak ? daysText(longestStreak.days) : null}>
          {longestStreak && streakDates(longestStreak)}
        </Record>
        <Record label="Aktuelle Serie" value={currentStreak ? daysText(currentStreak.days) : null}>
          {currentStreak ? `seit ${streakDay(currentStreak.startDate, currentStreak.startDate)}` : <span className="an-muted">Spiele heute, um eine Serie zu starten</span>}
        </Record>
      </div>
    </Card>
  );
}

export function streakDates(s: Streak, now: Date = new Date()): string {
  if (s.days === 1) return formatShortDate(s.startDate);
  return `${streakDay(s.startDate, s.endDate, now)} bis ${streakDay(s.endDate, s.startDate, now)}`;
}

/** "16.02." within this year; a streak that reaches into another year names it ("16. Feb. 2024"). */
function streakDay(day: string, otherEnd: string, now: Date = new Date()): string {
  const thisYear = String(now.getFullYear());
  return day.startsWith(thisYear) && otherEnd.startsWith(thisYear) ? formatDayMonth(day) : formatShortDate(day);
}

function Record({ label, value, children }: { label: string; value: string | null; children?: ReactNode }) {
  return (
    <div className="an-record">
      <div className="eyebrow">{label}</div>
      <div className="an-record-value" data-tip={value ?? undefined}>
        {value ?? '–'}
      </div>
      {children != null && children !== false && <div className="an-record-detail">{children}</div>}
    </div>
  );
}
