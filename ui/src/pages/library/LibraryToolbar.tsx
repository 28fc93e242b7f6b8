// Platform filter with counts, status, play-time and sort selects, and the grid/list switch.
import type { ReactNode } from 'react';
import { ArrowDownUp, LayoutGrid, List } from 'lucide-react';
import { PlatformMark, SegmentedControl, type SegmentOption } from '../../components';
import type { Filter, LibraryChoices } from './library';

const steamIcon = () => <PlatformMark platform="steam" size={12} />;
const epicIcon = () => <PlatformMark platform="epic" size={12} />;
const psnIcon = () => <PlatformMark platform="psn" size={12} />;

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
      <Select label="Status" value={choices.status} onChange={(v) => onChoose('status', v as LibraryChoices['status'])}>
        <option value="any">Jeder Status</option>
        <option value="playing">Spiele ich</option>
        <option value="completed">Durchgespielt</option>
        <option value="dropped">Abgebrochen</option>
        <option value="none">Ohne Status</option>
      </Select>
      <Select label="Spielzeit" value={choices.time} onChange={(v) => onChoose('time', v as LibraryChoices['time'])}>
        <option value="any">Jede Spielzeit</option>
        <option value="played">Gespielt</option>
        <option value="long">10 Std. und mehr</option>
        <option value="never">Nie gespielt</option>
      </Select>
      <div className="lib-toolbar-end">
        <Select label="Sortierung" icon value={choices.sort} onChange={(v) => onChoose('sort', v as LibraryChoices['sort'])}>
          <option value="recent">Zuletzt gespielt</option>
          <option value="orrelin">Spielzeit</option>
          <option value="name">Name</option>
        </Select>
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

function Select({ label, value, onChange, children, icon }: { label: string; value: string; onChange: (v: string) => void; children: ReactNode; icon?: boolean }) {
  return (
    <label className="lib-select">
      {icon && <ArrowDownUp size={13} aria-hidden />}
      <select aria-label={label} value={value} onChange={(e) => onChange(e.target.value)}>
        {children}
      </select>
    </label>
  );
}
