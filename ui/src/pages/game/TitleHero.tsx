// The title's artwork, badges, name, facts and actions.
import { Combine, Eye, EyeOff } from 'lucide-react';
import type { GameEntry } from '../../bridge';
import { Badge, Button, CoverImage, PlatformChip, Select, type SelectOption } from '../../components';
import { playStatusLabels } from '../library/library';
import { platformBadges } from '../platforms';
import { installBadge } from './game';

const STATUS_OPTIONS: SelectOption<string>[] = [
  { value: '', label: 'Kein Status' },
  ...(['playing', 'completed', 'dropped'] as const).map((s) => ({ value: s, label: playStatusLabels[s].label })),
];

export function TitleHero({
  game,
  running,
  hasPc,
  ignored,
  toggling,
  onToggleTracking,
  onPlayStatus,
  onMerge,
}: {
  game: GameEntry;
  running: boolean;
  hasPc: boolean;
  ignored: boolean;
  toggling: boolean;
  onToggleTracking: () => void;
  onPlayStatus: (value: string) => void;
  onMerge: () => void;
}) {
  const badge = installBadge(game);
  const facts: [string, string | null][] = [
    ['Entwickler', game.developers],
    ['Publisher', game.publishers],
    ['Veröffentlichung', game.releaseDate],
  ];
  return (
    <section className="hero">
      <div className="hero-art" aria-hidden>
        <CoverImage art={game.art} name={game.name} kind="hero" fallback={<CoverImage art={game.art} name={game.name} kind="header" fallback={null} />} />
      </div>
      <div className="hero-shade" aria-hidden />
      <div className="hero-content">
        <div className="hero-cover">
          <CoverImage art={game.art} name={game.name} />
        </div>
        <div className="hero-text">
          <div className="hero-badges">
            {platformBadges(game).map((b) => (
              <PlatformChip key={`${b.platform}-${b.device}`} platform={b.platform} device={b.platform === 'psn' ? b.device : null} />
            ))}
            {running ? (
              <Badge tone="accent" dot>
                Wird gespielt
              </Badge>
            ) : (
              <Badge tone={badge.tone}>{badge.text}</Badge>
            )}
          </div>
          <h1 className="hero-name">{game.name}</h1>
          {facts.some(([, v]) => v) && (
            <div className="hero-facts">
              {facts.map(([label, value]) =>
                value ? (
                  <span key={label}>
                    <span className="hero-fact-label">{label}</span> <strong>{value}</strong>
                  </span>
                ) : null,
              )}
            </div>
          )}
          <div className="hero-foot">
            {game.shortDescription ? <p className="hero-desc">{game.shortDescription}</p> : <span className="hero-desc" />}
            <div className="hero-actions">
              <Select className="hero-select" label="Status" value={game.playStatus ?? ''} options={STATUS_OPTIONS} onChange={onPlayStatus} />
              {hasPc && (
                <Button icon={ignored ? Eye : EyeOff} loading={toggling} onClick={onToggleTracking}>
                  {ignored ? 'Wieder tracken' : 'Nicht tracken'}
                </Button>
              )}
              <Button variant="ghost" icon={Combine} data-tip="Ein anderes Spiel mit diesem zusammenführen" data-tip-side="top" onClick={onMerge}>
                Zusammenführen
              </Button>
            </div>
          </div>
        </div>
      </div>
    </section>
  );
}
