// Platform filter with counts, status, play-time and sort selects, and the grid/list switch.
import { ArrowDownUp, LayoutGrid, List } from 'lucide-react';
import { PlatformMark, SegmentedControl, Select, type SegmentOption, type SelectOption } from '../../components';
import type { Filter, LibraryChoices } from './library';

const steamIcon = () => <PlatformMark platform="steam" size={12} />;
const epicIcon = () => <PlatformMark platform="epic" size={12} />;
const psnIcon = () => <PlatformMark platform="psn" size={12} />;

const STATUS_OPTIONS: SelectOption<LibraryChoices['status']>[] = [
  { value: 'any', label: 'Jeder Status' },
  { value: 'playing', label: 'Spiele ich' },
  { value: 'completed', label: 'Durchgespielt' },
  { value: 'dropped', label: 'Abgebrochen' },
  { value: 'none', label: 'Ohne Status' },
];
const TIME_OPTIONS: SelectOption<LibraryChoices['time']>[] = [
  { value: 'any', label: 'Jede Spielzeit' },
  { value: 'played', label: 'Gespielt' },
  { value: 'long', label: '10 Std. und mehr' },
  { value: 'never', label: 'Nie gespielt' },
];
const SORT_OPTIONS: SelectOption<LibraryChoices['sort']>[] = [
  { value: 'recent', label: 'Zuletzt gespielt' },
  { value: 'orrelin', label: 'Spielzeit' },
  { value: 'name', label: 'Name' },
];

export function LibraryToolbar({
  choices,
  counts,
  hasEpic,
  onChoose,
}: {
  choices: LibraryChoices;
  counts: Record<Filter, number>;
  hasEpic: boolean;
  onChoose: <K extends keyof LibraryChoices>(key: K, value: LibraryChoices[K]) => void;
}) {
  const options: SegmentOption<Filter>[] = [
    { value: 'all', label: 'Alle', count: counts.all },
    { value: 'steam', label: 'Steam', icon: steamIcon, count: counts.steam },
    { value: 'epic', label: 'Epic Games', icon: epicIcon, count: counts.epic },
    { value: 'psn', label: 'PlayStation', icon: psnIcon, count: counts.psn },
    { value: 'uninstalled', label: 'Nicht installiert', count: counts.uninstalled },
  ];
  const shown = options.filter((o) => o.value !== 'epic' || hasEpic || choices.filter === 'epic');
  return (
    <div className="lib-toolbar">
      <SegmentedControl label="Filter" options={shown} value={choices.filter} onChange={(v) => onChoose('filter', v)} />
      <Select label="Status" value={choices.status} options={STATUS_OPTIONS} onChange={(v) => onChoose('status', v)} />
      <Select label="Spielzeit" value={choices.time} options={TIME_OPTIONS} onChange={(v) => onChoose('time', v)} />
      <div className="lib-toolbar-end">
        <Select label="Sortierung" icon={ArrowDownUp} value={choices.sort} options={SORT_OPTIONS} onChange={(v) => onChoose('sort', v)} />
        <div className="lib-view" role="radiogroup" aria-label="Ansicht">
          <button type="button" role="radio" aria-checked={choices.view === 'grid'} aria-label="Cover" data-tip="Cover" onClick={() => onChoose('view', 'grid')}>
            <LayoutGrid size={15} aria-hidden />
          </button>
          <button type="button" role="radio" aria-checked={choices.view === 'list'} aria-label="Liste" data-tip="Liste" onClick={() => onChoose('view', 'list')}>
            <List size={15} aria-hidden />
          </button>
        </div>
      </div>
    </div>
  );
}
