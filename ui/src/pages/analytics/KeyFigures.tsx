// The four stat cards of the range, each with its trend against the previous period.
import { StatCard, formatDuration } from '../../components';
import { formatNumber, trend, type RangeKey } from './analytics';
import type { AnalyticsReport } from './types';

const durationOrDash = (s: number) => (s > 0 ? formatDuration(s) : '–');

export function KeyFigures({ report, range }: { report: AnalyticsReport; range: RangeKey }) {
  const { summary, comparison } = report;
  const days = report.range.dayCount;
  const bothHaveSessions = summary.sessionCount > 0 && (comparison?.sessionCount ?? 0) > 0;
  return (
    <div className="an-figures">
      <StatCard
        label="Spielzeit im Zeitraum"
        highlight
        value={durationOrDash(summary.playSeconds)}
        trend={trend(range, comparison, summary.playSeconds, comparison?.playSeconds ?? 0, formatDuration)}
        hint={`${summary.activeDays} von ${days} ${days === 1 ? 'Tag' : 'Tagen'} gespielt`}
      />
      <StatCard
        label="Sessions"
        value={formatNumber(summary.sessionCount)}
        trend={trend(range, comparison, summary.sessionCount, comparison?.sessionCount ?? 0, formatNumber)}
      />
      <StatCard
        label="Ø Sessiondauer"
        value={summary.sessionCount > 0 ? formatDuration(summary.averageSessionSeconds) : '–'}
        trend={
          bothHaveSessions
            ? trend(range, comparison, summary.averageSessionSeconds, comparison?.averageSessionSeconds ?? 0, formatDuration)
            : null
        }
        hint={summary.averageSessionSeconds > summary.playSeconds ? 'ganze Sessions, auch vor Beginn des Zeitraums' : undefined}
      />
      <StatCard
        label="Gespielte Spiele"
        value={formatNumber(summary.gamesPlayed)}
        trend={trend(range, comparison, summary.gamesPlayed, comparison?.gamesPlayed ?? 0, formatNumber)}
      />
    </div>
  );
}
