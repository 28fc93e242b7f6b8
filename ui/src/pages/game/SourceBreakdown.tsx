// Play time split by where it came from, without counting anything twice.
import type { GameEntry } from '../../bridge';
import { Card, formatDuration } from '../../components';

export function SourceBreakdown({ game }: { game: GameEntry }) {
  const hasPc = game.platforms.some((p) => p.platform === 'steam' || p.platform === 'epic');
  const hasPsn = game.platforms.some((p) => p.platform === 'psn');
  const rows: { label: string; hint: string; seconds: number }[] = [];
  if (hasPc) rows.push({ label: 'Live aufgezeichnet (PC)', hint: 'Exakt per Prozesserkennung', seconds: game.liveSeconds });
  if (hasPsn) {
    rows.push({ label: 'Geschätzt (PlayStation)', hint: 'Aus dem Onlinestatus, ± 1 Min. pro Session', seconds: game.estimatedSeconds });
    rows.push({ label: 'Importiert (PlayStation)', hint: 'Gesamtspielzeit laut Sony beim letzten Abgleich', seconds: game.importedSeconds });
  }
  if (game.manualSeconds > 0) rows.push({ label: 'Manuell eingetragen', hint: 'Von Hand ergänzte Sessions', seconds: game.manualSeconds });
  return (
    <Card title="Spielzeit nach Herkunft" subtitle="Ohne doppelte Zählung">
      <ul className="origin">
        {rows.map((r) => (
          <li key={r.label} className="origin-row">
            <span>
              <strong>{r.label}</strong>
              <span className="origin-hint">{r.hint}</span>
            </span>
            <span className="num origin-value">{r.seconds > 0 ? formatDuration(r.seconds) : '–'}</span>
          </li>
        ))}
      </ul>
      {game.importedSeconds > 0 && game.estimatedSeconds > 0 && (
        <p className="origin-note">
          Geschätzte Sessions auf PlayStation vor dem letzten Abgleich sind bereits in Sonys Wert enthalten und werden nicht zusätzlich gezählt.
        </p>
      )}
    </Card>
  );
}
