// The analytics page: the report of a chosen range with key figures, play time per day, week or
// month, ranking, platforms, records, the heat map of the year with its day detail, and the rhythm.
import { useCallback, useEffect, useState } from 'react';
import { CalendarDays, ChartColumn } from 'lucide-react';
import { Alert, Card, EmptyState, PageHeader, Skeleton, useAsync } from '../../components';
import { api } from '../../bridge';
import type { PageProps } from '../../shell/pages';
import { useTracking } from '../../tracking/TrackingContext';
import { WeeklyPattern } from '../pattern/WeeklyPattern';
import { DayPanel } from './DayPanel';
import { FilterRow } from './FilterRow';
import { HeatmapPanel } from './HeatmapPanel';
import { KeyFigures } from './KeyFigures';
import { PlatformPanel } from './PlatformPanel';
import { PlayTimePanel } from './PlayTimePanel';
import { RankingPanel } from './RankingPanel';
import { RecordsPanel } from './RecordsPanel';
import { STORAGE, chartUnit, dateText, rangeSubtitle, readStoredDates, readStoredRange, storeValue, type ChartUnit, type RangeKey } from './analytics';
import type { AnalyticsReport } from './types';
import './analytics.css';

export const REFRESH_WHILE_PLAYING_MS = 60_000;

export function Analytics({ onNavigate }: PageProps) {
  const { status, dataVersion } = useTracking();
  const [range, setRange] = useState<RangeKey>(readStoredRange);
  const [dates, setDates] = useState(() => readStoredDates(new Date()));
  const [unitOverride, setUnitOverride] = useState<ChartUnit | null>(null);
  const [selectedDay, setSelectedDay] = useState<string | null>(null);
  const [refresh, setRefresh] = useState(0);

  const custom = range === 'custom';
  const report = useAsync(
    () => (custom ? api.analytics(range, dates.start, dates.end) : api.analytics(range)) as Promise<AnalyticsReport>,
    [range, dataVersion, refresh, custom ? dates.start : '', custom ? dates.end : ''],
  );

  // While a game runs, the running session keeps growing.
  const playing = (status?.activeGames.length ?? 0) > 0;
  useEffect(() => {
    if (!playing) return;
    const id = setInterval(() => setRefresh((r) => r + 1), REFRESH_WHILE_PLAYING_MS);
    return () => clearInterval(id);
  }, [playing]);

  const chooseRange = useCallback((key: RangeKey) => {
    setRange(key);
    setUnitOverride(null);
    storeValue(STORAGE.range, key);
  }, []);
  const chooseDate = useCallback((which: 'start' | 'end', value: string) => {
    setUnitOverride(null);
    setDates((d) => ({ ...d, [which]: value }));
    storeValue(STORAGE[which], value);
  }, []);

  const data = report.data;
  const header = <PageHeader title="Analytics" subtitle={rangeSubtitle(report.error === null ? data : undefined)} />;
  const filter = (
    <FilterRow
      range={range}
      start={dates.start}
      end={dates.end}
      today={dateText(new Date())}
      refreshing={report.loading && data !== undefined && report.error === null}
      onRange={chooseRange}
      onStart={(v) => chooseDate('start', v)}
      onEnd={(v) => chooseDate('end', v)}
    />
  );
  if (report.error !== null) {
    // The range stays choosable: a refused range (a stored custom range, say) must not lock the page.
    return (
      <div className="an">
        {header}
        {filter}
        <Alert tone="error" title="Analytics konnten nicht berechnet werden">
          {report.error}
        </Alert>
      </div>
    );
  }
  if (data && !data.hasData) {
    return (
      <div className="an">
        {header}
        <EmptyState
          icon={ChartColumn}
          title="Deine Statistiken warten auf die erste Session"
          description="Spiel einfach wie gewohnt, am PC oder auf deiner verbundenen PlayStation. Quellarc sammelt jede Session automatisch, und hier wachsen dann Diagramme, Kalender und deine persönlichen Rekorde."
        />
      </div>
    );
  }

  const key = (data?.range.key as RangeKey | undefined) ?? range;
  const unit = data ? chartUnit(key, data.range.dayCount, unitOverride) : 'day';
  return (
    <div className="an">
      {header}
      {filter}
      {!data ? (
        <div className="an-figures">
          {[0, 1, 2, 3].map((i) => (
            <Skeleton key={i} height={112} />
          ))}
        </div>
      ) : (
        <>
          {data.heatmap.filter((c) => c.seconds > 0).length < 3 && (
            <Alert tone="info">Noch wenige Tage aufgezeichnet. Trends und Rekorde werden mit jeder Session genauer.</Alert>
          )}
          <KeyFigures report={data} range={key} />
          <PlayTimePanel unit={unit} buckets={{ day: data.daily, week: data.weekly, month: data.monthly }} onUnit={setUnitOverride} />
          <h2 className="an-heading">Was du gespielt hast</h2>
          <RankingPanel games={data.topGames} onNavigate={onNavigate} />
          <div className="an-pair">
            <PlatformPanel report={data} />
            <RecordsPanel records={data.records} onNavigate={onNavigate} />
          </div>
          <h2 className="an-heading">Wann du gespielt hast</h2>
          <HeatmapPanel cells={data.heatmap} selected={selectedDay} onSelect={setSelectedDay} />
          {selectedDay && <DayPanel date={selectedDay} onClose={() => setSelectedDay(null)} onNavigate={onNavigate} />}
          <Card title="Rhythmus" subtitle="Spielzeit nach Wochentag und Uhrzeit">
            <WeeklyPattern pattern={data.hours} periodLabel="im gewählten Zeitraum" />
          </Card>
          <p className="an-footnote">
            <CalendarDays size={14} aria-hidden />
            <span>
              Spielzeit wird exakt an Mitternacht (lokale Zeit) auf die Tage verteilt. Eine Session über Mitternacht zählt an beiden Tagen als Session, in einem
              Zeitraum aber nur einmal. Laufende Sessions zählen bis jetzt. Sessions auf PlayStation sind aus dem Onlinestatus geschätzt; importierte Gesamtzeiten
              von PlayStation erscheinen nur unter „Plattformen“.
            </span>
          </p>
        </>
      )}
    </div>
  );
}
