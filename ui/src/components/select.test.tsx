import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { Select, TYPEAHEAD_RESET_MS, typeaheadMatch, type SelectOption } from './Select';
import { Modal } from './ui';

const SORTS: SelectOption<string>[] = [
  { value: 'recent', label: 'Zuletzt gespielt' },
  { value: 'time', label: 'Spielzeit' },
  { value: 'name', label: 'Name' },
  { value: 'start', label: 'Start' },
  { value: 'zone', label: 'Zone' },
];

function Harness({ initial = 'time', onChange }: { initial?: string; onChange: (v: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <Select
      label="Sortierung"
      value={value}
      options={SORTS}
      onChange={(v) => {
        onChange(v);
        setValue(v);
      }}
    />
  );
}

const combo = () => screen.getByRole('combobox', { name: 'Sortierung' });
const press = (key: string, extra: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(combo(), { key, ...extra });
const activeLabel = () => {
  const id = combo().getAttribute('aria-activedescendant');
  return id ? document.getElementById(id)?.textContent : null;
};

afterEach(() => vi.useRealTimers());

describe('themed select', () => {
  it('is a combobox with a listbox of options; the chosen text is on the button', () => {
    render(<Harness onChange={() => {}} />);
    expect(combo().getAttribute('aria-haspopup')).toBe('listbox');
    expect(combo().getAttribute('aria-expanded')).toBe('false');
    expect(combo().textContent).toBe('Spielzeit');
    expect(screen.queryByRole('listbox')).toBeNull();
    press('ArrowDown');
    expect(combo().getAttribute('aria-expanded')).toBe('true');
    const list = screen.getByRole('listbox', { name: 'Sortierung' });
    expect(combo().getAttribute('aria-controls')).toBe(list.id);
    const options = screen.getAllByRole('option');
    expect(options.map((o) => o.textContent)).toEqual(SORTS.map((o) => o.label));
    expect(options.map((o) => o.getAttribute('aria-selected'))).toEqual(['false', 'true', 'false', 'false', 'false']);
    // Opening points at the chosen entry.
    expect(activeLabel()).toBe('Spielzeit');
  });

  it.each([
    ['Down, Down, Enter', ['ArrowDown', 'ArrowDown', 'Enter'], 'name'],
    ['Down past the end stops at the last', ['ArrowDown', 'End', 'ArrowDown', 'Enter'], 'zone'],
    ['Up past the start stops at the first', ['ArrowDown', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter'], 'recent'],
    ['Home opens at the first', ['Home', 'Enter'], 'recent'],
    ['End opens at the last', ['End', 'Enter'], 'zone'],
    ['Space opens and chooses', [' ', 'ArrowDown', ' '], 'name'],
    ['Enter opens, PageDown jumps to the end', ['Enter', 'PageDown', 'Enter'], 'zone'],
    ['Tab chooses the pointed-at entry', ['ArrowDown', 'ArrowUp', 'Tab'], 'recent'],
    ['Alt+Up chooses and closes', ['ArrowDown', 'ArrowDown', ['ArrowUp', { altKey: true }]], 'name'],
    ['Escape closes without a change', ['ArrowDown', 'End', 'Escape'], null],
    ['the chosen entry again changes nothing', ['ArrowDown', 'Enter'], null],
  ] as [string, (string | [string, Partial<KeyboardEventInit>])[], string | null][])('%s', (_name, keys, chosen) => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    combo().focus();
    for (const k of keys) {
      if (Array.isArray(k)) press(k[0], k[1]);
      else press(k);
    }
    expect(onChange.mock.calls).toEqual(chosen === null ? [] : [[chosen]]);
    expect(combo().getAttribute('aria-expanded')).toBe('false');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.activeElement).toBe(combo());
  });

  it('typing finds entries by their start: letters add up, one letter again steps on, a pause starts afresh', () => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    render(<Harness initial="recent" onChange={onChange} />);
    press('s');
    expect(activeLabel()).toBe('Spielzeit');
    press('s');
    expect(activeLabel()).toBe('Start');
    press('s');
    expect(activeLabel()).toBe('Spielzeit');
    act(() => vi.advanceTimersByTime(TYPEAHEAD_RESET_MS + 1));
    press('S');
    press('t');
    expect(activeLabel()).toBe('Start');
    act(() => vi.advanceTimersByTime(TYPEAHEAD_RESET_MS + 1));
    press('q');
    expect(activeLabel()).toBe('Start');
    press('Enter');
    expect(onChange).toHaveBeenCalledWith('start');
  });

  it('Escape in an open list inside a dialog closes only the list', () => {
    const close = vi.fn();
    render(
      <Modal open title="t" onClose={close}>
        <Harness onChange={() => {}} />
      </Modal>,
    );
    combo().focus();
    press('ArrowDown');
    press('Escape');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(close).not.toHaveBeenCalled();
    press('Escape');
    expect(close).toHaveBeenCalledTimes(1);
  });

  it('a click on an entry chooses it and keeps the focus on the button; a press outside closes', () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    combo().focus();
    fireEvent.click(combo());
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.click(combo());
    const name = screen.getByRole('option', { name: 'Name' });
    expect(fireEvent.mouseDown(name)).toBe(false);
    fireEvent.click(name);
    expect(onChange).toHaveBeenCalledWith('name');
    expect(combo().textContent).toBe('Name');
    expect(document.activeElement).toBe(combo());
  });

  it('a disabled select does not open', () => {
    render(<Select label="Sortierung" value="time" options={SORTS} onChange={() => {}} disabled />);
    fireEvent.click(combo());
    press('ArrowDown');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it.each([
    ['sp', 0, 1],
    ['st', 0, 3],
    ['z', 4, 0],
    ['zz', 0, 4],
    ['zo', 0, 4],
    ['x', 0, -1],
    ['', 0, -1],
  ])('type-ahead %j from %i finds %i', (typed, from, found) => {
    expect(typeaheadMatch(SORTS.map((o) => o.label), typed, from)).toBe(found);
  });
});
