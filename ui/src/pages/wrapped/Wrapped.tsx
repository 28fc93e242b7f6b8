// The Wrapped page: a period told as a story of cards, with a scaled preview and card player, a
// full-window presentation, and the export of one or all cards as PNG images.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { ChevronLeft, ChevronRight, Download, Images, Play, Sparkles } from 'lucide-react';
import { Alert, Button, Card, EmptyState, PageHeader, Select, Skeleton, readStoredChoice, storeChoice, useAsync } from '../../components';
import { api, errorText } from '../../bridge';
import { useDataVersion } from '../../tracking/TrackingContext';
import { addDays, dateText } from '../analytics/analytics';
import { WrappedCard } from './Cards';
import { Presentation } from './Presentation';
import { renderCardPng } from './exportCards';
import { useFitScale } from './useFitScale';
import {
  FORMATS,
  FORMAT_IDS,
  FORMAT_KEY,
  PERIOD_CHOICES,
  cardFileName,
  exportNotice,
  formatById,
  periodLabel,
  rangeLabel,
  wrappedCards,
  type CardSpec,
  type FormatId,
  type PeriodKey,
} from './wrapped';
import type { WrappedReport } from './types';
import './wrapped.css';

interface Range {
  start: string;
  end: string;
}
interface ExportJob {
  indexes: number[];
  ids: string[];
  all: boolean;
}
interface Notice {
  tone: 'info' | 'error';
  text: string;
}

function initialRange(): Range {
  const today = new Date();
  return { start: dateText(addDays(today, -29)), end: dateText(today) };
}

export function Wrapped() {
  const dataVersion = useDataVersion();
  const [period, setPeriod] = useState<PeriodKey>('this_month');
  const [editing, setEditing] = useState<Range>(initialRange);
  const [applied, setApplied] = useState<Range>(() => editing);
  const [formatId, setFormatId] = useState<FormatId>(() => readStoredChoice(FORMAT_KEY, FORMAT_IDS, 'story'));
  const [index, setIndex] = useState(0);
  const [presenting, setPresenting] = useState(false);
  const [job, setJob] = useState<ExportJob | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const format = formatById(formatId);
  const custom = period === 'custom';

  const report = useAsync(
    () => (custom ? api.wrapped(period, applied.start, applied.end) : api.wrapped(period)) as Promise<WrappedReport>,
    [period, dataVersion, custom ? applied.start : '', custom ? applied.end : ''],
  );
  const data = report.data;
  const cards = useMemo(() => (data ? wrappedCards(data) : []), [data]);
  const label = data ? periodLabel(data.period) : '';

  // A new period starts at the first card; fewer cards keep the index inside the list.
  useEffect(() => setIndex(0), [period, applied.start, applied.end]);
  useEffect(() => {
    if (cards.length > 0 && index > cards.length - 1) setIndex(cards.length - 1);
  }, [cards.length, index]);

  const move = useCallback((by: number) => setIndex((i) => Math.max(0, Math.min(cards.length - 1, i + by))), [cards.length]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (presenting) return;
      const target = e.target as HTMLElement | null;
      if (target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable)) return;
      if (e.key === 'ArrowRight') move(1);
      else if (e.key === 'ArrowLeft') move(-1);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [move, presenting]);

  const chooseFormat = (id: FormatId) => {
    setFormatId(id);
    storeChoice(FORMAT_KEY, id);
  };

  const exportHost = useRef<HTMLDivElement>(null);
  const startExport = async (indexes: number[], all: boolean) => {
    if (!data || job) return;
    setNotice(null);
    const chosen = indexes.map((i) => cards[i]);
    setJob({ indexes, ids: chosen.map((c) => c.id), all });
    try {
      // Let the hidden host draw the chosen cards first.
      for (let tries = 0; tries < 50 && (exportHost.current?.querySelectorAll('.wr-card').length ?? 0) < chosen.length; tries++)
        await new Promise<void>((resolve) => setTimeout(resolve, 10));
      const images = [];
      for (let k = 0; k < chosen.length; k++) {
        const element = exportHost.current?.querySelector<HTMLElement>(`[data-export="${k}"] .wr-card`);
        if (!element) throw new Error('Karte konnte nicht gerendert werden.');
        const png = await renderCardPng(element, format);
        images.push({ fileName: cardFileName(label, indexes[k] + 1, chosen[k].id, format.id), data: png });
      }
      try {
        const reply = await api.exportImages(images);
        const text = exportNotice(reply, images.length);
        if (text) setNotice({ tone: 'info', text });
      } catch (e) {
        setNotice({ tone: 'error', text: errorText(e) });
      }
    } catch (e) {
      setNotice({ tone: 'error', text: `Export fehlgeschlagen: ${e instanceof Error ? e.message : String(e)}` });
    } finally {
      setJob(null);
    }
  };

  const header = (
    <PageHeader
      title="Wrapped"
      subtitle="Dein Rückblick aus den aufgezeichneten Sessions."
      actions={
        <div className="wr-controls">
          <label className="wr-select">
            <span id="wr-period-label">Zeitraum</span>
            <Select labelledBy="wr-period-label" value={period} options={PERIOD_CHOICES} onChange={setPeriod} variant="field" />
          </label>
          {data?.hasData && (
            <Button variant="primary" icon={Play} onClick={() => setPresenting(true)} disabled={cards.length === 0}>
              Präsentieren
            </Button>
          )}
        </div>
      }
    />
  );
  const today = dateText(new Date());
  const customRow = custom && (
    <div className="wr-custom">
      <label className="wr-date">
        <span>Startdatum</span>
        <input type="date" aria-label="Startdatum" value={editing.start} max={today} onChange={(e) => setEditing((r) => ({ ...r, start: e.target.value }))} />
      </label>
      <span className="wr-custom-sep">bis</span>
      <label className="wr-date">
        <span>Enddatum</span>
        <input type="date" aria-label="Enddatum" value={editing.end} max={today} onChange={(e) => setEditing((r) => ({ ...r, end: e.target.value }))} />
      </label>
      <Button disabled={!editing.start || !editing.end || editing.start > editing.end} onClick={() => setApplied({ ...editing })}>
        Erstellen
      </Button>
    </div>
  );

  let body;
  if (report.error !== null) {
    body = (
      <Alert tone="error" title="Rückblick konnte nicht erstellt werden">
        {report.error}
      </Alert>
    );
  } else if (!data) {
    body = (
      <div className="wr-loading">
        <Skeleton width={240} height={420} />
      </div>
    );
  } else if (!data.hasData) {
    body = (
      <EmptyState
        icon={Sparkles}
        title={`Für ${label} gibt es noch keine Spielzeit`}
        description="Quellarc sammelt deine Sessions automatisch. Sobald du in diesem Zeitraum spielst, entsteht hier dein Rückblick, ohne Platzhalter oder geschätzte Werte."
      />
    );
  } else {
    const current = cards[Math.min(index, cards.length - 1)];
    body = (
      <div className={'wr-layout' + (report.loading ? ' is-stale' : '')}>
        <Player cards={cards} index={index} onSelect={setIndex} onMove={move} report={data} format={format} current={current} />
        <div className="wr-side">
          <Card title="Teilen">
            <div className="wr-share">
              <label className="wr-select">
                <span id="wr-format-label">Format</span>
                <Select labelledBy="wr-format-label" value={formatId} options={FORMATS.map((f) => ({ value: f.id, label: f.label }))} onChange={chooseFormat} variant="field" />
              </label>
              <div className="wr-hint">{format.hint} · PNG</div>
              <Button icon={Download} disabled={job !== null} loading={job !== null && !job.all} onClick={() => void startExport([index], false)}>
                Diese Karte exportieren
              </Button>
              <Button icon={Images} disabled={job !== null} loading={job !== null && job.all} onClick={() => void startExport(cards.map((_, i) => i), true)}>
                Alle {cards.length} Karten exportieren
              </Button>
              {notice && <Alert tone={notice.tone}>{notice.text}</Alert>}
            </div>
          </Card>
          <Card title="Karten">
            <ol className="wr-card-list">
              {cards.map((c, i) => (
                <li key={c.id}>
                  <button type="button" className={i === index ? 'is-current' : ''} aria-current={i === index ? 'true' : undefined} onClick={() => setIndex(i)}>
                    <span className="wr-card-list-no">{i + 1}</span>
                    {c.label}
                  </button>
                </li>
              ))}
            </ol>
          </Card>
          {data.comparisonNote && <p className="wr-note">{data.comparisonNote}</p>}
          {data.comparison && (
            <p className="wr-note">Verglichen mit {rangeLabel(data.previous.startDate, data.previous.endDate)} (gleich langer Vorzeitraum).</p>
          )}
        </div>
      </div>
    );
  }

  return (
    <div className="wr">
      {header}
      {customRow}
      {body}
      {presenting &&
        data &&
        cards.length > 0 &&
        // Over the whole window: the page area contains fixed elements.
        createPortal(<Presentation cards={cards} report={data} format={format} label={label} onClose={() => setPresenting(false)} />, document.body)}
      {job &&
        data &&
        createPortal(
          <div ref={exportHost} className="wr-export-host" aria-hidden>
            {job.indexes.map((i, k) => (
              <div key={`${job.ids[k]}-${k}`} data-export={k}>
                <WrappedCard spec={cards[i]} report={data} format={format} staticMode />
              </div>
            ))}
          </div>,
          document.body,
        )}
    </div>
  );
}

function Player({
  cards,
  index,
  current,
  report,
  format,
  onSelect,
  onMove,
}: {
  cards: CardSpec[];
  index: number;
  current: CardSpec;
  report: WrappedReport;
  format: ReturnType<typeof formatById>;
  onSelect: (i: number) => void;
  onMove: (by: number) => void;
}) {
  const { areaRef, scale } = useFitScale(format);
  return (
    <div className="wr-player">
      <div className="wr-tabs" role="tablist" aria-label="Karten">
        {cards.map((c, i) => (
          <button
            key={c.id}
            type="button"
            role="tab"
            title={c.label}
            aria-label={c.label}
            aria-selected={i === index}
            className={'wr-tab' + (i < index ? ' is-done' : '') + (i === index ? ' is-current' : '')}
            onClick={() => onSelect(i)}
          />
        ))}
      </div>
      <div className="wr-preview" ref={areaRef}>
        <div className="wr-scaled" style={{ width: format.width * scale, height: format.height * scale }}>
          <div style={{ transform: `scale(${scale})`, transformOrigin: 'top left' }}>
            <WrappedCard key={`${current.id}-${format.id}-${report.period.startDate}-${report.period.endDate}`} spec={current} report={report} format={format} />
          </div>
        </div>
      </div>
      <div className="wr-player-bar">
        <button type="button" className="wr-icon-btn" aria-label="Vorherige Karte" disabled={index === 0} onClick={() => onMove(-1)}>
          <ChevronLeft size={18} aria-hidden />
        </button>
        <span className="wr-caption">
          {index + 1} / {cards.length} · {current.label} · ← → zum Blättern
        </span>
        <button type="button" className="wr-icon-btn" aria-label="Nächste Karte" disabled={index === cards.length - 1} onClick={() => onMove(1)}>
          <ChevronRight size={18} aria-hidden />
        </button>
      </div>
    </div>
  );
}
