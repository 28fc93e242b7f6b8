// Journal of every session, newest first, grouped by local day, paged as the user scrolls.
import { useEffect, useRef, useState } from 'react';
import { Clock3, Link2, Plus } from 'lucide-react';
import type { SessionRecord } from '../../bridge';
import { Alert, Button, EmptyState, PageHeader, PlatformMark, SegmentedControl, Skeleton, readStoredChoice, storeChoice, type SegmentOption } from '../../components';
import type { Navigate, PageProps } from '../../shell/pages';
import { useTracking } from '../../tracking/TrackingContext';
import { AddSessionDialog } from '../sessions/AddSessionDialog';
import { SessionDialog } from '../sessions/SessionDialog';
import { DaySection } from './DaySection';
import { PLATFORM_FILTERS, PLATFORM_KEY, RANGE_FILTERS, RANGE_KEY, groupByDay, type PlatformFilter, type RangeFilter } from './timeline';
import { useTimeline } from './useTimeline';
import './timeline.css';

const PLATFORM_OPTIONS: SegmentOption<PlatformFilter>[] = [
  { value: 'all', label: 'Alle Plattformen' },
  { value: 'steam', label: 'Steam', icon: () => <PlatformMark platform="steam" size={12} /> },
  { value: 'epic', label: 'Epic Games', icon: () => <PlatformMark platform="epic" size={12} /> },
  { value: 'psn', label: 'PlayStation', icon: () => <PlatformMark platform="psn" size={12} /> },
];
const RANGE_OPTIONS: SegmentOption<RangeFilter>[] = [
  { value: 'all', label: 'Gesamt' },
  { value: 'today', label: 'Heute' },
  { value: 'last7', label: '7 Tage' },
  { value: 'last30', label: '30 Tage' },
];

export function Timeline({ onNavigate }: { onNavigate: Navigate }) {
  const { dataVersion, bumpData, psn } = useTracking();
  const [platform, setPlatform] = useState<PlatformFilter>(() => readStoredChoice(PLATFORM_KEY, PLATFORM_FILTERS, 'all'));
  const [range, setRange] = useState<RangeFilter>(() => readStoredChoice(RANGE_KEY, RANGE_FILTERS, 'all'));
  const { rows, next, error, loadingMore, loadMore, reset } = useTimeline(platform, range, dataVersion);
  const [open, setOpen] = useState<SessionRecord | null>(null);
  const [adding, setAdding] = useState(false);
  const psnConnected = (psn as { connected?: boolean } | null)?.connected === true;

  const choosePlatform = (v: PlatformFilter) => {
    reset();
    setPlatform(v);
    storeChoice(PLATFORM_KEY, v);
  };
  const chooseRange = (v: RangeFilter) => {
    reset();
    setRange(v);
    storeChoice(RANGE_KEY, v);
  };

  const showPsnNote = (platform === 'all' || platform === 'psn') && (psnConnected || (rows ?? []).some((r) => r.platform === 'psn'));

  return (
    <div className="tl">
      <PageHeader
        title="Timeline"
        subtitle="Alle aufgezeichneten Sessions, neueste zuerst."
        actions={
          <Button icon={Plus} onClick={() => setAdding(true)}>
            Session hinzufügen
          </Button>
        }
      />
      <div className="tl-filters">
        <SegmentedControl size="sm" label="Plattform" options={PLATFORM_OPTIONS} value={platform} onChange={choosePlatform} />
        <SegmentedControl size="sm" label="Zeitraum" options={RANGE_OPTIONS} value={range} onChange={chooseRange} />
      </div>
      {showPsnNote && (
        <p className="tl-note">
          Sessions auf PlayStation sind aus dem Onlinestatus geschätzt (± 1 Min.). Importierte Gesamtspielzeiten von Sony haben keine Zeitpunkte und erscheinen
          deshalb nicht in der Timeline.
        </p>
      )}
      {error !== null && <Alert tone="error">{error}</Alert>}

      {rows === null ? (
        <div className="tl-skeleton">
          {Array.from({ length: 5 }, (_, i) => (
            <Skeleton key={i} height={58} />
          ))}
        </div>
      ) : rows.length === 0 ? (
        platform === 'psn' && !psnConnected ? (
          <EmptyState
            icon={Link2}
            title="PlayStation ist nicht verbunden"
            description="Verbinde dein Konto unter Konten. Danach erscheinen geschätzte Sessions von PlayStation hier."
            action={<Button onClick={() => onNavigate({ name: 'accounts' })}>Zu den Konten</Button>}
          />
        ) : platform === 'all' && range === 'all' ? (
          <EmptyState
            icon={Clock3}
            title="Dein Journal ist noch leer"
            description="Hier entsteht Tag für Tag dein Spieletagebuch. Quellarc trägt jede Session automatisch ein, sobald du spielst, am PC und auf einer verbundenen PlayStation."
          />
        ) : (
          <EmptyState
            icon={Clock3}
            title="In diesem Zeitraum ist nichts passiert"
            description="Probier einen anderen Zeitraum oder eine andere Plattform. Oder gönn dir eine Runde."
          />
        )
      ) : (
        <>
          <div className="tl-days">
            {groupByDay(rows).map((g) => (
              <DaySection key={g.key} rows={g.rows} onOpen={setOpen} />
            ))}
          </div>
          {next && <LoadMore loading={loadingMore} onLoad={loadMore} watchKey={`${platform}|${range}|${next.startedAt}|${next.id}`} />}
        </>
      )}

      <SessionDialog
        session={open}
        onClose={() => setOpen(null)}
        onChanged={bumpData}
        onOpenGame={(titleId) => {
          setOpen(null);
          onNavigate({ name: 'game', titleId });
        }}
      />
      <AddSessionDialog open={adding} onClose={() => setAdding(false)} onChanged={bumpData} />
    </div>
  );
}

function LoadMore({ loading, onLoad, watchKey }: { loading: boolean; onLoad: () => void; watchKey: string }) {
  const ref = useRef<HTMLDivElement>(null);
  const loadRef = useRef(onLoad);
  loadRef.current = onLoad;
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && loadRef.current(), { rootMargin: '400px 0px' });
    observer.observe(el);
    return () => observer.disconnect();
  }, [watchKey]);
  return (
    <div className="tl-more" ref={ref}>
      <Button variant="ghost" loading={loading} onClick={onLoad}>
        Ältere Sessions laden
      </Button>
    </div>
  );
}

export function TimelinePage({ onNavigate }: PageProps) {
  return <Timeline onNavigate={onNavigate} />;
}
