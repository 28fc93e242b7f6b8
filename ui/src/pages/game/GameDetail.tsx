// One title: hero, figures, play time by origin, session history, platform entries, records and clips.
import { useState } from 'react';
import { Plus } from 'lucide-react';
import { api, errorText, type SessionRecord } from '../../bridge';
import { Alert, Button, Card, EmptyState, Skeleton, StatCard, formatDate, formatDayLabel, formatDuration, Ticking } from '../../components';
import { History } from 'lucide-react';
import type { PageProps } from '../../shell/pages';
import { useTracking } from '../../tracking/TrackingContext';
import { useTitleDetail } from '../data';
import { AddSessionDialog } from '../sessions/AddSessionDialog';
import { MergeTitleDialog } from '../sessions/MergeTitleDialog';
import { SessionDialog } from '../sessions/SessionDialog';
import { PlatformEntryCard } from './PlatformEntryCard';
import { SessionTable } from './SessionTable';
import { SourceBreakdown } from './SourceBreakdown';
import { TitleClips } from './TitleClips';
import { TitleHero } from './TitleHero';
import { ignoredOnPc, pcEntries, shownTotal } from './game';
import './game.css';

export function GameDetail({ titleId }: { titleId: number }) {
  const { status, bumpData } = useTracking();
  const detail = useTitleDetail(titleId);
  const [pageError, setPageError] = useState<string | null>(null);
  const [toggling, setToggling] = useState(false);
  const [openSession, setOpenSession] = useState<SessionRecord | null>(null);
  const [adding, setAdding] = useState(false);
  const [merging, setMerging] = useState(false);

  const running = (status?.activeGames ?? []).find((g) => g.titleId === titleId) ?? null;

  if (detail.error !== null) {
    return (
      <Alert tone="error" title="Spiel konnte nicht geladen werden">
        {detail.error}
      </Alert>
    );
  }
  if (!detail.data) {
    return (
      <div className="gd-loading">
        <Skeleton height={240} />
        <div className="gd-stats">
          {Array.from({ length: 4 }, (_, i) => (
            <Skeleton key={i} height={112} />
          ))}
        </div>
      </div>
    );
  }

  const { game, sessions, sessionTotal, averageSeconds, longestSeconds, firstPlayedAt, loadedAt } = detail.data;
  const pc = pcEntries(game);
  const ignored = ignoredOnPc(game);
  const totalText = (now: number) => {
    const total = shownTotal(game.totalSeconds, running?.startedAt ?? null, loadedAt, now);
    return total > 0 ? formatDuration(total) : '–';
  };

  const toggleTracking = async () => {
    if (pc.length === 0) return;
    setToggling(true);
    setPageError(null);
    const next = !ignored;
    try {
      for (const entry of pc) await api.setGameIgnored(entry.localId, next, entry.platform);
      bumpData();
    } catch (e) {
      setPageError(errorText(e));
    } finally {
      setToggling(false);
    }
  };

  const setPlayStatus = async (value: string) => {
    setPageError(null);
    try {
      await api.setPlayStatus(titleId, value === '' ? null : value);
      bumpData();
    } catch (e) {
      setPageError(errorText(e));
    }
  };

  const split = async (platform: string, localId: number) => {
    setPageError(null);
    try {
      await api.splitTitleEntry(platform, localId);
      bumpData();
    } catch (e) {
      setPageError(errorText(e));
    }
  };

  return (
    <div className="gd">
      <TitleHero
        game={game}
        running={running !== null}
        hasPc={pc.length > 0}
        ignored={ignored}
        toggling={toggling}
        onToggleTracking={() => void toggleTracking()}
        onPlayStatus={(v) => void setPlayStatus(v)}
        onMerge={() => setMerging(true)}
      />
      {pageError !== null && <Alert tone="error">{pageError}</Alert>}
      {ignored && <Alert tone="info">Dieses Spiel wird auf dem PC ignoriert. Quellarc zeichnet dort keine neuen Sessions auf.</Alert>}

      <div className="gd-stats">
        <div className="gd-glow">
          <StatCard label="Gesamtspielzeit" value={running ? <Ticking>{totalText}</Ticking> : totalText(0)} hint="über alle Plattformen" />
        </div>
        {/* This one count stands in plain digits, without grouping. */}
        <StatCard label="Aufgezeichnete Sessions" value={String(game.sessionCount)} />
        <StatCard label="Ø pro Session" value={game.sessionCount > 0 ? formatDuration(averageSeconds) : '–'} />
        <StatCard
          label="Zuletzt gespielt"
          value={running ? 'Jetzt' : game.lastPlayedAt != null ? formatDayLabel(game.lastPlayedAt) : '–'}
        />
      </div>

      <div className="gd-grid">
        <div className="gd-main">
          <SourceBreakdown game={game} />
          <Card
            title="Sessionverlauf"
            subtitle="Alle Plattformen, neueste zuerst"
            padded={false}
            action={
              <Button variant="ghost" icon={Plus} onClick={() => setAdding(true)}>
                Session hinzufügen
              </Button>
            }
          >
            {sessionTotal === 0 ? (
              <div className="gd-empty">
                <EmptyState
                  compact
                  icon={History}
                  title="Noch keine Sessions mit diesem Spiel"
                  description="Auf dem PC erkennt Quellarc das Spiel automatisch. Auf PlayStation werden Sessions aus dem Onlinestatus geschätzt, sobald das Konto verbunden ist."
                />
              </div>
            ) : (
              <SessionTable titleId={titleId} newest={sessions} total={sessionTotal} onChoose={setOpenSession} />
            )}
          </Card>
        </div>
        <div className="gd-side">
          {game.platforms.map((entry) => (
            <PlatformEntryCard
              key={`${entry.platform}-${entry.localId}`}
              entry={entry}
              canSplit={game.platforms.length > 1}
              onSplit={() => void split(entry.platform, entry.localId)}
            />
          ))}
          <Card title="Rekorde">
            <dl className="gd-facts">
              <div>
                <dt>Längste Session</dt>
                <dd>{game.sessionCount > 0 ? formatDuration(longestSeconds) : '–'}</dd>
              </div>
              <div>
                <dt>Zuerst gespielt</dt>
                <dd>{firstPlayedAt != null ? formatDate(firstPlayedAt) : '–'}</dd>
              </div>
            </dl>
          </Card>
        </div>
      </div>

      <TitleClips titleId={titleId} onError={setPageError} />

      <SessionDialog session={openSession} onClose={() => setOpenSession(null)} onChanged={bumpData} />
      <AddSessionDialog open={adding} titleId={titleId} onClose={() => setAdding(false)} onChanged={bumpData} />
      <MergeTitleDialog open={merging} game={game} onClose={() => setMerging(false)} onMerged={bumpData} />
    </div>
  );
}

export function GameDetailPage({ page }: PageProps) {
  return <GameDetail titleId={page.titleId ?? 0} />;
}
