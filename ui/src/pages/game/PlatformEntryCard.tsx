// One platform copy of the title: a PC copy (Steam, Epic) or a PlayStation title.
import type { ReactNode } from 'react';
import { Unlink } from 'lucide-react';
import type { PlatformEntry } from '../../bridge';
import { Button, Card, PlatformMark, formatBytes, formatDate, formatDateTime, formatDuration, formatNumber, isPlatformKey, platformLongLabel } from '../../components';

const na = <span className="na">nicht verfügbar</span>;
const recorded = (e: PlatformEntry) => (e.sessionCount > 0 ? `${formatDuration(e.sessionSeconds)} in ${formatNumber(e.sessionCount)} Sessions` : '–');

export function PlatformEntryCard({ entry, canSplit, onSplit }: { entry: PlatformEntry; canSplit: boolean; onSplit: () => void }) {
  const pc = entry.platform === 'steam' || entry.platform === 'epic';
  const title = pc ? `PC · ${platformLongLabel(entry.platform)}` : entry.device ? `PlayStation · ${entry.device}` : 'PlayStation';
  const facts: [string, ReactNode, boolean?][] = pc
    ? [
        [entry.platform === 'steam' ? 'Steam App ID' : 'Appname bei Epic', entry.externalId, true],
        ['Status', entry.installStatus === 'installed' ? 'Installiert' : entry.installStatus === 'incomplete' ? 'Unvollständig' : 'Nicht installiert'],
        ['Aufgezeichnet', recorded(entry)],
        ['Größe', formatBytes(entry.sizeOnDisk)],
        ['Installationsordner', entry.installPath || '–', true],
      ]
    : [
        ['Title ID', entry.externalId, true],
        ['Spielzeit laut Sony (importiert)', entry.importedSeconds ? formatDuration(entry.importedSeconds) : na],
        ...(entry.importedAt != null ? [['Stand', formatDateTime(entry.importedAt)] as [string, ReactNode]] : []),
        ['Geschätzte Sessions', recorded(entry)],
        ['Gestartet', entry.playCount != null ? `${formatNumber(entry.playCount)}×` : na],
        [
          'Zuerst / zuletzt gespielt',
          `${entry.firstPlayedAt != null ? formatDate(entry.firstPlayedAt) : '–'} / ${entry.lastPlayedAt != null ? formatDate(entry.lastPlayedAt) : '–'}`,
        ],
        [
          'Trophäen',
          entry.trophiesDefined == null
            ? na
            : `${entry.trophiesEarned ?? 0} von ${entry.trophiesDefined}${entry.trophyProgress != null ? ` · ${entry.trophyProgress} %` : ''}`,
        ],
      ];
  return (
    <Card
      title={
        <span className="pe-title">
          {isPlatformKey(entry.platform) && <PlatformMark platform={entry.platform} variant="tile" size={22} />}
          {title}
        </span>
      }
      action={
        canSplit ? (
          <Button variant="ghost" icon={Unlink} data-tip="Diesen Plattformeintrag wieder als eigenes Spiel führen" data-tip-side="top" onClick={onSplit}>
            Trennen
          </Button>
        ) : undefined
      }
    >
      <dl className="gd-facts">
        {facts.map(([label, value, selectable]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd className={selectable ? 'selectable' : undefined}>{value}</dd>
          </div>
        ))}
      </dl>
    </Card>
  );
}
