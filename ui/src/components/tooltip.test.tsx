import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { TIP_DELAY_MS, TooltipLayer, placeTip } from './TooltipLayer';

afterEach(() => vi.useRealTimers());

function rect(left: number, top: number, width: number, height: number): DOMRect {
  return { left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) } as DOMRect;
}

function Tile() {
  const [shown, setShown] = useState(true);
  return (
    <>
      {shown && (
        <button data-tip="Ashen Meridian" onClick={() => setShown(false)}>
          Kachel
        </button>
      )}
      <span>daneben</span>
    </>
  );
}

describe('tooltip layer', () => {
  it('shows the text after the delay, hides when the pointer leaves', () => {
    vi.useFakeTimers();
    render(
      <>
        <Tile />
        <TooltipLayer />
      </>,
    );
    fireEvent.mouseOver(screen.getByText('Kachel'));
    expect(screen.queryByRole('tooltip')).toBeNull();
    act(() => vi.advanceTimersByTime(TIP_DELAY_MS));
    expect(screen.getByRole('tooltip').textContent).toBe('Ashen Meridian');
    fireEvent.mouseOut(screen.getByText('Kachel'), { relatedTarget: screen.getByText('daneben') });
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  it('leaves with its element instead of lingering', async () => {
    vi.useFakeTimers();
    render(
      <>
        <Tile />
        <TooltipLayer />
      </>,
    );
    fireEvent.mouseOver(screen.getByText('Kachel'));
    act(() => vi.advanceTimersByTime(TIP_DELAY_MS));
    expect(screen.getByRole('tooltip')).toBeTruthy();
    // The element goes without any pointer event (a page reload, a navigation by key).
    act(() => screen.getByText('Kachel').click());
    await act(async () => {});
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  it.each([
    ['below, centred', rect(100, 100, 40, 20), null, { left: 70, top: 128 }],
    ['to the right, centred', rect(100, 100, 40, 20), 'right', { left: 150, top: 100 }],
    ['above', rect(100, 100, 40, 20), 'top', { left: 70, top: 72 }],
    ['kept inside the right edge', rect(780, 100, 20, 20), null, { left: 694, top: 128 }],
    ['above when there is no room below', rect(100, 580, 40, 16), null, { left: 70, top: 552 }],
  ])('%s', (_name, anchor, side, expected) => {
    expect(placeTip(anchor, side, 100, 20, { width: 800, height: 600 })).toEqual(expected);
  });
});
