// Reading and choosing entries of the themed select the way a user does: open it, look, click.
import { act, fireEvent } from '@testing-library/react';

function openList(combo: HTMLElement): HTMLElement[] {
  if (combo.getAttribute('aria-expanded') !== 'true') act(() => void fireEvent.click(combo));
  const list = document.getElementById(combo.getAttribute('aria-controls') ?? '');
  if (!list) throw new Error('the select has no open list');
  return Array.from(list.querySelectorAll<HTMLElement>('[role="option"]'));
}

/** The entries' texts; the list is closed again afterwards. */
export function optionLabels(combo: HTMLElement): string[] {
  const labels = openList(combo).map((o) => o.textContent ?? '');
  fireEvent.keyDown(combo, { key: 'Escape' });
  return labels;
}

export function chooseOption(combo: HTMLElement, label: string): void {
  const option = openList(combo).find((o) => o.textContent === label);
  if (!option) throw new Error(`no entry "${label}"`);
  fireEvent.click(option);
}

export const comboboxes = () => Array.from(document.querySelectorAll<HTMLElement>('[role="combobox"]'));
