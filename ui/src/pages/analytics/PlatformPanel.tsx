// Play time of the range per platform, the split between PC and console, and the lifetime totals.
import { Card, PlatformMark, formatDuration, isPlatformKey } from '../../components';
import { formatNumber, platformListName, shareText } from './analytics';
import type { AnalyticsReport } from './types';

const PLATFORM_COLOURS: Record<string, string> = { steam: 'var(--platform-steam)', epic: 'var(--platform-epic)', psn: 'var(--platform-psn)' };
const colourOf = (platform: string) => PLATFORM_COLOURS[platform] ?? 'var(--accent)';
const durationOrDash = (s: number) => (s > 0 ? formatDuration(s) : '–');

export function PlatformPanel({ report }: { report: AnalyticsReport }) {
  const { platforms, lifetime } = report;
  const empty = platforms.length === 0;
  const psnInRange = platforms.some((p) => p.platform === 'psn');
  const showConsole = psnInRange || lifetime.estimatedSeconds > 0 || lifetime.importedSeconds > 0;
  return (
    <Card title="Plattformen" subtitle={empty ? 'Keine Sessions im Zeitraum' : 'Im gewählten Zeitraum'}>
      {empty ? (
        <p className="an-muted">In diesem Zeitraum wurde auf keiner Plattform gespielt.</p>
      ) : (
        <>
          <div className="an-stack" aria-hidden>
            {platforms.map((p) => (
              <span key={p.platform} style={{ flexGrow: Math.max(1, p.seconds), background: colourOf(p.platform) }} />
            ))}
          </div>
          <ul className="an-platforms">
            {platforms.map((p, i) => (
              <li key={p.platform}>
                <span className="an-platform-icon">
                  {isPlatformKey(p.platform) ? <PlatformMark platform={p.platform} size={16} /> : <i style={{ background: colourOf(p.platform) }} />}
                </span>
                <span className="an-platform-text">
                  <span className="an-platform-name">
                    {platformListName(p.platform)}
                    {i === 0 && platforms.length >= 2 && <span className="an-tag">meistgespielt</span>}
                  </span>
                  <span className="an-platform-hint">
                    {p.platform === 'psn' ? 'geschätzt aus dem Onlinestatus' : 'live aufgezeichnet'} · {formatNumber(p.sessions)} Sessions
                  </span>
                </span>
                <span className="an-platform-figure">
                  <span className="num">{formatDuration(p.seconds)}</span>
                  <span className="an-platform-share num">{shareText(p.share)}</span>
                </span>
              </li>
            ))}
          </ul>
          <div className="an-split">
            <span>
              <span className="an-split-label"> PC </span>
              <strong className="num">{durationOrDash(report.pcSeconds)}</strong>
            </span>
            <span>
              <span className="an-split-label"> Konsole </span>
              <strong className="num">{durationOrDash(report.consoleSeconds)}</strong>
            </span>
          </div>
        </>
      )}
      <div className="an-lifetime">
        <div className="an-lifetime-head">
          <span>Gesamt über alle Plattformen</span>
          <strong className="num">{durationOrDash(lifetime.totalSeconds)}</strong>
        </div>
        <dl>
          <div>
            <dt>Live aufgezeichnet</dt>
            <dd className="num">{durationOrDash(lifetime.liveSeconds)}</dd>
          </div>
          {lifetime.manualSeconds > 0 && (
            <div>
              <dt>Manuell eingetragen</dt>
              <dd className="num">{formatDuration(lifetime.manualSeconds)}</dd>
            </div>
          )}
          {showConsole && (
            <>
              <div>
                <dt>Geschätzt (PlayStation)</dt>
                <dd className="num">{durationOrDash(lifetime.estimatedSeconds)}</dd>
              </div>
              <div>
                <dt>Importiert (PlayStation)</dt>
                <dd className="num">{durationOrDash(lifetime.importedSeconds)}</dd>
              </div>
            </>
          )}
        </dl>
        {lifetime.importedSeconds > 0 && (
          <p className="an-note">
            Importierte Zeit ist Sonys Gesamtwert und lässt sich keinen Tagen zuordnen. Sie erscheint deshalb nur hier, nicht in Diagramm, Kalender oder
            Zeiträumen. Geschätzte Sessions vor dem letzten Abgleich sind darin bereits enthalten.
          </p>
        )}
      </div>
    </Card>
  );
}
