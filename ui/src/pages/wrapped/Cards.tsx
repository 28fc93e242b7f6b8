// The ten Wrapped cards on one frame: a stage of the format's exact pixel size with the tone's
// background, the title's backdrop, the header and footer. Sizes are in units of a thousandth of
// the card's width, so one layout serves every format. Animated elements reveal one after another
// and numbers count up, except in static mode (export) and when the system asks for less motion.
import { Fragment, createContext, useContext, useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { CoverImage, LogoMark, PlatformMark, isPlatformKey } from '../../components';
import { formatNumber } from '../../components/format';
import { AppIcon } from '../apps/AppIcon';
import { brandColor } from '../apps/apps';
import {
  COUNT_UP_MS,
  WEEKDAYS,
  WEEKDAYS_SHORT,
  bigTimeParts,
  counted,
  countUpValue,
  deltaArrow,
  deltaText,
  hoursText,
  longDayText,
  longestKind,
  partOfDay,
  perDayText,
  periodLabel,
  platformName,
  platformShortName,
  progressLabel,
  rangeLabel,
  revealDelay,
  rhythmLine,
  sentence,
  shareText,
  signOf,
  splitTitle,
  startDateText,
  startTimeText,
  timeText,
  topGameLine,
  weekdayHeights,
  APPS_MIN_SECONDS,
  type CardFormat,
  type CardSpec,
} from './wrapped';
import type { WrappedReport } from './types';

interface Motion {
  animate: boolean;
  unit: number; // pixels per unit
}
const MotionContext = createContext<Motion>({ animate: false, unit: 1 });

export function prefersReducedMotion(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

function Reveal({ index, children, className, style }: { index: number; children: ReactNode; className?: string; style?: CSSProperties }) {
  const { animate } = useContext(MotionContext);
  return (
    <div className={'wr-el' + (animate ? ' wr-reveal' : '') + (className ? ` ${className}` : '')} style={animate ? { ...style, animationDelay: `${revealDelay(index)}ms` } : style}>
      {children}
    </div>
  );
}

/** A number that counts up from 0 after its element's reveal delay. */
export function CountUp({ value, index, format = (n) => formatNumber(Math.round(n)) }: { value: number; index: number; format?: (n: number) => string }) {
  const { animate } = useContext(MotionContext);
  const [shown, setShown] = useState(animate ? 0 : value);
  useEffect(() => {
    if (!animate) {
      setShown(value);
      return;
    }
    let frame = 0;
    const begin = performance.now() + revealDelay(index);
    const step = (now: number) => {
      const t = (now - begin) / COUNT_UP_MS;
      setShown(countUpValue(value, t));
      if (t < 1) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [value, index, animate]);
  return <span className="wr-num">{format(shown)}</span>;
}

function BigTime({ seconds, index }: { seconds: number; index: number }) {
  const { hours, minutes } = bigTimeParts(seconds);
  return (
    <Reveal index={index} className="wr-big">
      {hours === 0 ? (
        <>
          <CountUp value={minutes} index={index} /> <span className="wr-unit">Min.</span>
        </>
      ) : (
        <>
          <CountUp value={hours} index={index} /> <span className="wr-unit">Std.</span>
          {minutes > 0 && (
            <>
              {' '}
              <CountUp value={minutes} index={index} /> <span className="wr-unit">Min.</span>
            </>
          )}
        </>
      )}
    </Reveal>
  );
}

function Cover({ art, name, className }: { art: WrappedReport['games'][number]['art']; name: string; className?: string }) {
  return (
    <div className={'wr-cover ' + (className ?? '')}>
      <CoverImage art={art} name={name} kind="cover" />
    </div>
  );
}

function Figure({ index, value, label, wide }: { index: number; value: ReactNode; label: ReactNode; wide?: boolean }) {
  return (
    <Reveal index={index} className={'wr-figure' + (wide ? ' wr-figure-wide' : '')}>
      <div className="wr-figure-value">{value}</div>
      <div className="wr-figure-label">{label}</div>
    </Reveal>
  );
}

function Eyebrow({ children }: { children: ReactNode }) {
  return (
    <Reveal index={0} className="wr-eyebrow">
      {children}
    </Reveal>
  );
}

// ---- the cards ----------------------------------------------------------------

function IntroCard({ report }: { report: WrappedReport }) {
  const label = periodLabel(report.period);
  const split = splitTitle(label);
  const progress = progressLabel(report.period);
  const line = [counted(report.gamesPlayed, 'Spiel', 'Spiele'), counted(report.sessionCount, 'Session', 'Sessions'), counted(report.gamingDays, 'Spieltag', 'Spieltage')];
  if (progress) line.push(progress);
  return (
    <>
      <Reveal index={0} className="wr-intro-covers">
        {report.games.slice(0, 3).map((g) => (
          <Cover key={g.titleId} art={g.art} name={g.name} />
        ))}
      </Reveal>
      <Reveal index={1} className="wr-eyebrow">
        Dein Wrapped
      </Reveal>
      <Reveal index={2} className="wr-title">
        {split ? (
          <>
            <span>{split.word}</span>
            <span className="wr-title-year">{split.year}</span>
          </>
        ) : (
          label
        )}
      </Reveal>
      <Reveal index={3} className="wr-line">
        {line.join(' · ')}
      </Reveal>
    </>
  );
}

function TimeCard({ report }: { report: WrappedReport }) {
  const c = report.comparison;
  return (
    <>
      <Eyebrow>Deine Spielzeit</Eyebrow>
      <BigTime seconds={report.totalSeconds} index={1} />
      {c && (
        <Reveal index={2} className="wr-chip">
          {signOf(c.playChangePct)}
          {shareText(Math.abs(c.playChangePct))} gegenüber {rangeLabel(report.previous.startDate, report.previous.endDate)}
        </Reveal>
      )}
      {report.gamingDays >= 2 && (
        <Reveal index={3} className="wr-line">
          Das sind im Schnitt {perDayText(report.totalSeconds, report.gamingDays)} an jedem Tag, an dem du gespielt hast.
        </Reveal>
      )}
      <div className="wr-figures">
        <Figure index={4} value={<CountUp value={report.sessionCount} index={4} />} label="Sessions" />
        <Figure index={5} value={<CountUp value={report.gamingDays} index={5} />} label={`von ${formatNumber(report.period.dayCount)} Tagen gespielt`} />
        <Figure index={6} value={timeText(report.averageSessionSeconds)} label="Ø pro Session" />
      </div>
    </>
  );
}

function TopGameCard({ report }: { report: WrappedReport }) {
  const top = report.games[0];
  if (!top) return null;
  const line = topGameLine(report);
  return (
    <>
      <Eyebrow>Dein Spiel Nr. 1</Eyebrow>
      <Reveal index={1} className="wr-rank-big wr-hide-square">
        01
      </Reveal>
      <Reveal index={2} className="wr-game">
        <Cover art={top.art} name={top.name} className="wr-cover-large" />
        <div className="wr-game-name">{top.name}</div>
      </Reveal>
      <BigTime seconds={top.seconds} index={3} />
      {line && (
        <Reveal index={4} className="wr-line">
          {line}
        </Reveal>
      )}
      <Reveal index={5} className="wr-line wr-muted">
        {shareText(top.share)} deiner Spielzeit · {counted(top.sessions, 'Session', 'Sessions')}
      </Reveal>
    </>
  );
}

function Bar({ percent, color }: { percent: number; color?: string }) {
  return (
    <div className="wr-bar">
      <div className="wr-bar-fill" style={{ width: `${Math.max(0, Math.min(100, percent))}%`, ...(color ? { background: color } : {}) }} />
    </div>
  );
}

function TopListCard({ report }: { report: WrappedReport }) {
  const first = report.games[0]?.seconds || 1;
  const second = report.games[1];
  return (
    <>
      <Eyebrow>Deine Topspiele</Eyebrow>
      <div className="wr-list">
        {report.games.slice(0, 5).map((g, i) => (
          <Reveal key={g.titleId} index={i + 1} className={'wr-row' + (i === 4 ? ' wr-hide-square' : '')}>
            <span className="wr-row-rank">{i + 1}</span>
            <Cover art={g.art} name={g.name} className="wr-cover-small" />
            <div className="wr-row-body">
              <div className="wr-row-name">{g.name}</div>
              <Bar percent={(g.seconds / first) * 100} />
            </div>
            <div className="wr-row-figures">
              <div>{hoursText(g.seconds)}</div>
              <div className="wr-muted">{shareText(g.share)}</div>
            </div>
          </Reveal>
        ))}
      </div>
      {second && (
        <Reveal index={6} className="wr-line">
          {sentence(`Knapp dahinter: ${second.name} mit ${timeText(second.seconds)}`)}
        </Reveal>
      )}
    </>
  );
}

function PlatformTile({ platform }: { platform: string }) {
  const { unit } = useContext(MotionContext);
  if (isPlatformKey(platform)) return <PlatformMark platform={platform} variant="tile" size={Math.round(56 * unit)} />;
  return <span className="wr-dot" />;
}

function PlatformsCard({ report }: { report: WrappedReport }) {
  const first = report.platforms[0];
  return (
    <>
      <Eyebrow>Deine Plattformen</Eyebrow>
      <Reveal index={1} className="wr-headline">
        Am meisten gespielt auf {platformName(first.platform)}
      </Reveal>
      <Reveal index={2} className="wr-stack">
        {report.platforms.map((p) => (
          <div key={p.platform} className={'wr-stack-part ' + (p.platform === 'psn' ? 'is-console' : 'is-pc')} style={{ flexGrow: Math.max(1, p.seconds) }} />
        ))}
      </Reveal>
      <div className="wr-list">
        {report.platforms.map((p, i) => (
          <Reveal key={p.platform} index={i + 3} className="wr-row">
            <PlatformTile platform={p.platform} />
            <div className="wr-row-body">
              <div className="wr-row-name">{platformName(p.platform)}</div>
            </div>
            <div className="wr-row-figures">
              {timeText(p.seconds)} · {shareText(p.share)}
            </div>
          </Reveal>
        ))}
      </div>
      {report.consoleSeconds > 0 && (
        <Reveal index={report.platforms.length + 3} className="wr-line wr-muted wr-small">
          Zeiten von PlayStation sind aus dem Onlinestatus geschätzt (± 1 Minute pro Session).
        </Reveal>
      )}
    </>
  );
}

function LongestCard({ report }: { report: WrappedReport }) {
  const s = report.longestSession;
  if (!s) return null;
  const hour = new Date(s.startedAt * 1000).getHours();
  return (
    <>
      <Eyebrow>Deine längste Session</Eyebrow>
      <BigTime seconds={s.seconds} index={1} />
      <Reveal index={2} className="wr-game wr-game-row">
        <Cover art={s.art} name={s.name} className="wr-cover-small" />
        <div>
          <div className="wr-game-name">{s.name}</div>
          <div className="wr-muted">
            {startDateText(s.startedAt)} · ab {startTimeText(s.startedAt)} Uhr
          </div>
        </div>
      </Reveal>
      <Reveal index={3} className="wr-line">
        {longestKind(s.seconds)}, {partOfDay(hour)} gestartet.
      </Reveal>
      <Reveal index={4} className="wr-line wr-muted">
        {sentence(`Im Schnitt dauerte eine Session ${timeText(report.averageSessionSeconds)}`)}
      </Reveal>
    </>
  );
}

function RhythmCard({ report }: { report: WrappedReport }) {
  const seconds = report.weekdays.map((w) => w.seconds);
  const heights = weekdayHeights(seconds);
  const line = rhythmLine(report.gamingDays, report.period.dayCount);
  const day = report.mostActiveDay;
  return (
    <>
      <Eyebrow>Dein Spielrhythmus</Eyebrow>
      {report.mostActiveWeekday !== null && (
        <Reveal index={1} className="wr-headline">
          Am liebsten spielst du am {WEEKDAYS[report.mostActiveWeekday]}
        </Reveal>
      )}
      <Reveal index={2} className="wr-columns">
        {heights.map((h, i) => (
          <div key={i} className={'wr-column' + (i === report.mostActiveWeekday ? ' is-top' : '')}>
            <div className="wr-column-track">
              <div className="wr-column-fill" style={{ height: `${h}%` }} />
            </div>
            <span>{WEEKDAYS_SHORT[i]}</span>
          </div>
        ))}
      </Reveal>
      {line && (
        <Reveal index={3} className="wr-line">
          {line}
        </Reveal>
      )}
      {day && (
        <div className="wr-figures">
          <Figure index={4} value={timeText(day.value)} label={`am ${longDayText(day.date)}, dein aktivster Tag`} wide />
        </div>
      )}
    </>
  );
}

function CompareCard({ report }: { report: WrappedReport }) {
  const c = report.comparison;
  if (!c) return null;
  const more = c.playDiffSeconds >= 0;
  const deltas: [number, string, string][] = [
    [c.gamesDiff, 'Spiel', 'Spiele'],
    [c.daysDiff, 'Spieltag', 'Spieltage'],
    [c.sessionsDiff, 'Session', 'Sessions'],
  ];
  return (
    <>
      <Eyebrow>Im Vergleich zu {rangeLabel(report.previous.startDate, report.previous.endDate)}</Eyebrow>
      <Reveal index={1} className="wr-big">
        {signOf(c.playDiffSeconds)}
        <CountUp value={Math.abs(c.playChangePct)} index={1} />
        <span className="wr-unit">%</span>
      </Reveal>
      <Reveal index={2} className="wr-line">
        {more ? 'mehr' : 'weniger'} Spielzeit, also {timeText(Math.abs(c.playDiffSeconds))} {more ? 'zusätzlich' : 'weniger'}
      </Reveal>
      <div className="wr-deltas">
        {deltas.map(([value, singular, plural], i) => (
          <Reveal key={plural} index={i + 3} className={'wr-delta ' + (value > 0 ? 'is-up' : value < 0 ? 'is-down' : 'is-same')}>
            <span className="wr-delta-arrow">{deltaArrow(value)}</span>
            {deltaText(value, singular, plural)}
          </Reveal>
        ))}
      </div>
    </>
  );
}

function AppsCard({ report }: { report: WrappedReport }) {
  const { unit } = useContext(MotionContext);
  const apps = report.apps;
  if (!apps || apps.apps.length === 0) return null;
  const first = apps.apps[0].seconds || 1;
  return (
    <>
      <Eyebrow>Neben dem Zocken</Eyebrow>
      <BigTime seconds={apps.totalSeconds} index={1} />
      <Reveal index={2} className="wr-line">
        {sentence(`in deinen Apps. Ganz vorne: ${apps.apps[0].name}`)}
      </Reveal>
      <div className="wr-list">
        {apps.apps.slice(0, 4).map((a, i) => (
          <Reveal key={a.exeName} index={i + 3} className={'wr-row' + (i === 3 ? ' wr-hide-square' : '')}>
            <span className="wr-row-rank">{i + 1}</span>
            <AppIcon exeName={a.exeName} name={a.name} size={Math.round(56 * unit)} />
            <div className="wr-row-body">
              <div className="wr-row-name">{a.name}</div>
              <Bar percent={(a.seconds / first) * 100} color={brandColor(a.exeName)} />
            </div>
            <div className="wr-row-figures">
              <div>{hoursText(a.seconds)}</div>
              <div className="wr-muted">{Math.round(a.share * 100)} %</div>
            </div>
          </Reveal>
        ))}
      </div>
      {apps.mediaSeconds >= 300 && (
        <Reveal index={7} className="wr-line wr-muted">
          Davon {timeText(apps.mediaSeconds)} Musik und Podcasts nebenbei.
        </Reveal>
      )}
    </>
  );
}

function SummaryCard({ report }: { report: WrappedReport }) {
  const { hours, minutes } = bigTimeParts(report.totalSeconds);
  // Hours and minutes each stay whole when the narrow figure needs two lines.
  const playParts = hours === 0 ? [`${minutes} Min.`] : [`${formatNumber(hours)} Std.`, ...(minutes > 0 ? [`${minutes} Min.`] : [])];
  const play = playParts.map((part, k) => (
    <Fragment key={k}>
      {k > 0 && ' '}
      <span className="wr-part">{part}</span>
    </Fragment>
  ));
  const top = report.games[0];
  const apps = report.apps && report.apps.totalSeconds >= APPS_MIN_SECONDS ? report.apps : null;
  let i = 3;
  return (
    <>
      <Reveal index={0} className="wr-title wr-title-summary">
        Das war dein {periodLabel(report.period)}.
      </Reveal>
      {report.platforms.length >= 2 && report.mostPlayedPlatform && (
        <Reveal index={1} className="wr-line wr-muted">
          Plattformen: {report.platforms.map((p) => `${platformShortName(p.platform)} ${Math.round(p.share)} %`).join(' · ')}
        </Reveal>
      )}
      <Reveal index={2} className="wr-summary-covers wr-hide-square">
        {report.games.slice(0, 3).map((g) => (
          <Cover key={g.titleId} art={g.art} name={g.name} />
        ))}
      </Reveal>
      <div className="wr-figures wr-figures-grid">
        <Figure index={i++} value={play} label="Spielzeit" />
        <Figure index={i++} value={formatNumber(report.sessionCount)} label="Sessions" />
        <Figure index={i++} value={formatNumber(report.gamesPlayed)} label={report.gamesPlayed === 1 ? 'Spiel' : 'Spiele'} />
        <Figure index={i++} value={formatNumber(report.gamingDays)} label="Spieltage" />
        {top && <Figure index={i++} value={<span className="wr-cut">{top.name}</span>} label="Meistgespielt" wide />}
        {report.longestSession && <Figure index={i++} value={timeText(report.longestSession.seconds)} label="Längste Session" wide />}
        {report.mostActiveWeekday !== null && <Figure index={i++} value={WEEKDAYS[report.mostActiveWeekday]} label="Aktivster Wochentag" wide />}
        {apps && <Figure index={i} value={hoursText(apps.totalSeconds)} label={`In Apps · vorne ${apps.apps[0]?.name ?? ''}`} wide />}
      </div>
    </>
  );
}

const CONTENT: Record<CardSpec['id'], (props: { report: WrappedReport }) => ReactNode> = {
  intro: IntroCard,
  time: TimeCard,
  topGame: TopGameCard,
  topList: TopListCard,
  platforms: PlatformsCard,
  longest: LongestCard,
  rhythm: RhythmCard,
  compare: CompareCard,
  apps: AppsCard,
  summary: SummaryCard,
};

/** One card at its format's exact pixel size. `staticMode` draws the final state at once. */
export function WrappedCard({ spec, report, format, staticMode }: { spec: CardSpec; report: WrappedReport; format: CardFormat; staticMode?: boolean }) {
  const animate = !staticMode && !prefersReducedMotion();
  const unit = format.width / 1000;
  const ref = useRef<HTMLDivElement>(null);
  const backdrop =
    spec.backdrop === 'top' ? report.games[0] : spec.backdrop === 'longest' && report.longestSession ? report.longestSession : null;
  const Content = CONTENT[spec.id];
  const right = spec.id === 'intro' ? 'Dein Rückblick' : spec.id === 'summary' ? 'Zusammenfassung' : periodLabel(report.period);
  return (
    <MotionContext.Provider value={{ animate, unit }}>
      <div
        ref={ref}
        className={`wr-card wr-tone-${spec.tone} wr-format-${format.id}` + (animate ? ' wr-enter' : '')}
        data-card={spec.id}
        style={{ width: format.width, height: format.height, '--u': `${unit}px` } as CSSProperties}
      >
        {backdrop && (
          <div className="wr-backdrop" aria-hidden>
            <CoverImage art={backdrop.art} name={backdrop.name} kind="hero" fallback={null} />
            <div className="wr-backdrop-shade" />
          </div>
        )}
        <div className="wr-body">
          <div className="wr-header">
            <div className="wr-brand">
              <LogoMark size={Math.round(44 * unit)} />
              <span>Quellarc</span>
              <span className="wr-brand-sub">Wrapped</span>
            </div>
            <div className="wr-header-right">{right}</div>
          </div>
          <div className={`wr-content wr-content-${spec.id}`}>
            <Content report={report} />
          </div>
          {spec.id !== 'intro' && (
            <div className="wr-footer">
              <span>Automatisch erfasst</span>
              <span>Quellarc · by Tavrenco</span>
            </div>
          )}
        </div>
      </div>
    </MotionContext.Provider>
  );
}
