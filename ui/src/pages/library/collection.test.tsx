import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent } from '@testing-library/react';
import { game } from '../fixtures';
import { bridgeWithTracking, renderPage } from '../testing';
import { Library } from './Library';
import { gridColumns } from './GameCollection';
import { forgetLibraryPlace } from './place';

// jsdom lays nothing out: the page area is 1,000 by 800 px and the list starts 150 px into it.
const AREA = { width: 1000, height: 800 };
const LIST_TOP = 150;
const area = () => document.querySelector<HTMLElement>('.page-area')!;

function mockLayout() {
  const restore: (() => void)[] = [];
  // Own properties of HTMLElement.prototype shadow jsdom's getters on Element.prototype.
  const override = (key: string, value: PropertyDescriptor) => {
    Object.defineProperty(HTMLElement.prototype, key, { configurable: true, ...value });
    restore.push(() => delete (HTMLElement.prototype as unknown as Record<string, unknown>)[key]);
  };
  const isList = (el: Element) => el.classList.contains('lib-vgrid') || el.classList.contains('lib-vlist');
  override('clientHeight', { get: function (this: HTMLElement) { return this.classList.contains('page-area') ? AREA.height : 0; } });
  override('clientWidth', { get: function (this: HTMLElement) { return this.classList.contains('page-area') || isList(this) ? AREA.width : 0; } });
  override('scrollTo', {
    value: function (this: HTMLElement, options?: ScrollToOptions) {
      if (options?.top !== undefined) this.scrollTop = options.top;
    },
  });
  const rect = vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const top = isList(this) ? LIST_TOP - area().scrollTop : 0;
    return { x: 0, y: top, top, left: 0, right: 0, bottom: top, width: 0, height: 0, toJSON: () => ({}) } as DOMRect;
  });
  return () => {
    restore.forEach((r) => r());
    rect.mockRestore();
  };
}

const LIBRARY = Array.from({ length: 2000 }, (_, i) => game(i + 1, `Spiel ${String(i + 1).padStart(4, '0')}`));

async function openLibrary(onNavigate = vi.fn()) {
  const bridge = bridgeWithTracking();
  bridge.answer('get_games', LIBRARY);
  bridge.answer('get_settings_info', { metadataSyncRunning: false });
  const result = await renderPage(
    <main className="page-area">
      <Library onNavigate={onNavigate} query="" />
    </main>,
  );
  return { ...result, onNavigate };
}

const drawn = () => Array.from(document.querySelectorAll<HTMLElement>('[data-index]')).map((el) => Number(el.dataset.index));
// A scroll, and the virtualizer's end-of-scrolling timer after it.
const scrollArea = (top: number) =>
  act(async () => {
    area().scrollTop = top;
    fireEvent.scroll(area());
    await new Promise((resolve) => setTimeout(resolve, 200));
  });

describe('library list drawing only what is in view', () => {
  let undo: () => void;
  beforeEach(() => {
    undo = mockLayout();
  });
  afterEach(() => {
    undo();
    forgetLibraryPlace();
  });

  it.each([
    [155, 1],
    [156, 1],
    [333, 1],
    [334, 2],
    [1000, 5],
    [1440, 8],
  ])('a content width of %i px holds %i columns of cards', (width, columns) => {
    expect(gridColumns(width)).toBe(columns);
  });

  it.each(['grid', 'list'] as const)('the %s view draws a window of the 2,000 titles and follows the scrolling', async (view) => {
    localStorage.setItem('orrelin.library.view', view);
    await openLibrary();
    const first = drawn();
    expect(first[0]).toBe(0);
    expect(first.length).toBeGreaterThan(4);
    expect(first.length).toBeLessThan(60);
    if (view === 'grid') expect(document.querySelector('.lib-grid-row')!.children.length).toBe(5);

    await scrollArea(1_000_000);
    const end = drawn();
    expect(end).toContain(1999);
    expect(end).not.toContain(0);
    expect(end.length).toBeLessThan(60);
    // The list keeps the full height, so the scroll bar is the whole library's.
    const height = parseFloat(document.querySelector<HTMLElement>(`.lib-v${view}`)!.style.height);
    expect(height).toBeGreaterThan(view === 'grid' ? 399 * 300 : 1999 * 60);
  });

  it('Tab walks on past the last drawn card, and a focused card stays drawn while scrolled away', async () => {
    await openLibrary();
    const last = Math.max(...drawn());
    const lastCard = document.querySelector<HTMLElement>(`[data-index="${last}"]`)!;
    act(() => lastCard.focus());
    fireEvent.keyDown(lastCard, { key: 'Tab' });
    expect(document.activeElement?.getAttribute('data-index')).toBe(String(last + 1));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(lastCard);

    await scrollArea(200_000);
    expect(drawn()).toContain(last);
    expect(document.activeElement).toBe(lastCard);
    // Shift+Tab on the first title leaves the list to the toolbar (the default move).
    const firstCard = document.querySelector<HTMLElement>('[data-index="0"]');
    expect(firstCard).toBeNull();
  });

  it('back from a title the page area returns to the same place with the focus on the opened card; the next entry does not', async () => {
    const first = await openLibrary();
    await scrollArea(20_000);
    const card = document.querySelector<HTMLElement>(`[data-index="${Math.max(...drawn())}"]`)!;
    const titleId = Number(card.dataset.title);
    act(() => card.focus());
    fireEvent.click(card);
    expect(first.onNavigate).toHaveBeenCalledWith({ name: 'game', titleId });
    first.unmount();

    const second = await openLibrary();
    expect(area().scrollTop).toBe(20_000);
    expect((document.activeElement as HTMLElement).dataset.title).toBe(String(titleId));
    second.unmount();

    await openLibrary();
    expect(area().scrollTop).toBe(0);
  });

  it('a place forgotten (another page was visited) starts the library at the top', async () => {
    const first = await openLibrary();
    await scrollArea(20_000);
    fireEvent.click(document.querySelector<HTMLElement>(`[data-index="${drawn()[0]}"]`)!);
    first.unmount();
    forgetLibraryPlace();
    await openLibrary();
    expect(area().scrollTop).toBe(0);
    expect(drawn()[0]).toBe(0);
  });
});
