import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, within } from '@testing-library/react';
import type { FakeBridge } from '../../test/fakeBridge';
import { bridgeWithTracking, renderPage, settle } from '../testing';
import { makeReport } from './fixtures';
import { Wrapped } from './Wrapped';
import { WrappedCard } from './Cards';
import { CARD_SPECS, FORMATS, FORMAT_KEY, type CardId } from './wrapped';
import type { WrappedReport } from './types';

const rendered: { width?: number; height?: number; pixelRatio?: number; backgroundColor?: string; skipFonts?: boolean; cacheBust?: boolean }[] = [];
vi.mock('html-to-image', () => ({
  toPng: vi.fn(async (_node: HTMLElement, options: (typeof rendered)[number]) => {
    rendered.push(options);
    return 'data:image/png;base64,iVBORw0KGgo=';
  }),
}));

let bridge: FakeBridge;
beforeEach(() => {
  rendered.length = 0;
  window.localStorage.clear();
  bridge = bridgeWithTracking();
  // Without images: the test window loads none, and the wait for them is the rasteriser's.
  const report = makeReport();
  bridge.answer('get_wrapped', { ...report, games: report.games.map((g) => ({ ...g, art: null })), longestSession: { ...report.longestSession!, art: null } });
});
afterEach(() => bridge.uninstall());

// Until the export job has sent its images and ended.
async function waitForExport(calls: number) {
  await vi.waitFor(() => {
    expect(bridge.calls('export_images')).toHaveLength(calls);
    expect(document.querySelector('.wr-export-host')).toBeNull();
  });
  await settle();
}

const exportButton = () => screen.getByRole('button', { name: /Diese Karte exportieren/ });
const exportAllButton = () => screen.getByRole('button', { name: /Alle 10 Karten exportieren/ });

describe('the Wrapped page', () => {
  it('asks for this month, shows the first card and moves with the arrow keys', async () => {
    await renderPage(<Wrapped />);
    expect(bridge.calls('get_wrapped')[0]).toEqual({ period: 'this_month' });
    const preview = document.querySelector('.wr-preview')!;
    expect(preview.querySelector('[data-card="intro"]')).not.toBeNull();
    expect(screen.getByText('1 / 10 · Intro · ← → zum Blättern')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(preview.querySelector('[data-card="time"]')).not.toBeNull();
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    expect(preview.querySelector('[data-card="intro"]')).not.toBeNull();
    fireEvent.click(within(screen.getByRole('list')).getByText('Vergleich'));
    expect(preview.querySelector('[data-card="compare"]')).not.toBeNull();
    expect(screen.getByText('Verglichen mit 1. bis 13. Nov. 2025 (gleich langer Vorzeitraum).')).toBeTruthy();
  });

  it('shows the empty state and the error notice', async () => {
    bridge.answer('get_wrapped', makeReport({ hasData: false }));
    await renderPage(<Wrapped />);
    expect(screen.getByText('Für Dezember 2025 gibt es noch keine Spielzeit')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Präsentieren/ })).toBeNull();

    bridge.fail('get_wrapped', 'Das Startdatum liegt nach dem Enddatum.');
    bridge.emit('sessions-changed');
    await settle();
    await settle();
    expect(screen.getByText('Rückblick konnte nicht erstellt werden')).toBeTruthy();
  });

  it('exports one card at the format size and says where it went', async () => {
    window.localStorage.setItem(FORMAT_KEY, 'banner');
    bridge.answer('export_images', '/home/u/Bilder/karte.png');
    await renderPage(<Wrapped />);
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    fireEvent.click(exportButton());
    await waitForExport(1);
    const images = bridge.calls('export_images')[0].images as { fileName: string; data: string }[];
    expect(images).toEqual([{ fileName: 'quellarc-wrapped-Dezember-2025-04-topList-story', data: 'data:image/png;base64,iVBORw0KGgo=' }]);
    // Rendered twice, the second kept, at the exact size without fonts or cache-busting.
    expect(rendered).toHaveLength(2);
    expect(rendered[1]).toMatchObject({ width: 1080, height: 1920, pixelRatio: 1, backgroundColor: '#111126', skipFonts: true, cacheBust: false });
    expect(screen.getByText('Gespeichert: /home/u/Bilder/karte.png')).toBeTruthy();
    expect(document.querySelector('.wr-export-host')).toBeNull();
  });

  it('exports every card into one folder in the chosen format', async () => {
    bridge.answer('export_images', '/tmp/out');
    await renderPage(<Wrapped />);
    fireEvent.click(screen.getByRole('combobox', { name: 'Format' }));
    fireEvent.click(screen.getByRole('option', { name: 'Quadrat' }));
    expect(window.localStorage.getItem(FORMAT_KEY)).toBe('square');
    expect(screen.getByText('Quadratisch · 1080 × 1080 · PNG')).toBeTruthy();
    fireEvent.click(exportAllButton());
    await waitForExport(1);
    const images = bridge.calls('export_images')[0].images as { fileName: string }[];
    expect(images.map((i) => i.fileName)).toEqual([
      'quellarc-wrapped-Dezember-2025-01-intro-square',
      'quellarc-wrapped-Dezember-2025-02-time-square',
      'quellarc-wrapped-Dezember-2025-03-topGame-square',
      'quellarc-wrapped-Dezember-2025-04-topList-square',
      'quellarc-wrapped-Dezember-2025-05-platforms-square',
      'quellarc-wrapped-Dezember-2025-06-longest-square',
      'quellarc-wrapped-Dezember-2025-07-rhythm-square',
      'quellarc-wrapped-Dezember-2025-08-compare-square',
      'quellarc-wrapped-Dezember-2025-09-apps-square',
      'quellarc-wrapped-Dezember-2025-10-summary-square',
    ]);
    expect(rendered.every((r) => r.width === 1080 && r.height === 1080)).toBe(true);
    expect(screen.getByText('10 Grafiken gespeichert in /tmp/out')).toBeTruthy();
  });

  it('leaves no notice when the dialog is cancelled and shows command errors unchanged', async () => {
    bridge.answer('export_images', null);
    await renderPage(<Wrapped />);
    fireEvent.click(exportButton());
    await waitForExport(1);
    expect(document.querySelector('.wr-share .alert')).toBeNull();
    expect((exportButton() as HTMLButtonElement).disabled).toBe(false);

    bridge.fail('export_images', 'Export ist zu groß.');
    fireEvent.click(exportButton());
    await waitForExport(2);
    expect(screen.getByText('Export ist zu groß.')).toBeTruthy();
  });

  it('asks for a custom span only when applied, and refuses a start after the end', async () => {
    await renderPage(<Wrapped />);
    fireEvent.click(screen.getByRole('combobox', { name: 'Zeitraum' }));
    fireEvent.click(screen.getByRole('option', { name: 'Individuell' }));
    await settle();
    const last = bridge.calls('get_wrapped').at(-1)!;
    expect(last.period).toBe('custom');
    fireEvent.change(screen.getByLabelText('Startdatum'), { target: { value: '2025-03-10' } });
    fireEvent.change(screen.getByLabelText('Enddatum'), { target: { value: '2025-03-03' } });
    const create = screen.getByRole('button', { name: 'Erstellen' }) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Startdatum'), { target: { value: '2025-03-03' } });
    fireEvent.change(screen.getByLabelText('Enddatum'), { target: { value: '2025-03-10' } });
    const before = bridge.calls('get_wrapped').length;
    fireEvent.click(create);
    await settle();
    expect(bridge.calls('get_wrapped').slice(before)).toEqual([{ period: 'custom', start: '2025-03-03', end: '2025-03-10' }]);
  });
});

describe('the presentation', () => {
  it('plays each card for its duration, pauses with the space bar and ends on the end screen', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    try {
      bridge.answer('get_wrapped', makeReport({ games: makeReport().games.slice(0, 1), platforms: makeReport().platforms.slice(0, 1), comparison: null, apps: null }));
      await renderPage(<Wrapped />);
      fireEvent.click(screen.getByRole('button', { name: /Präsentieren/ }));
      const show = screen.getByRole('dialog', { name: 'Wrapped Präsentation' });
      expect(within(show).getByText('1 / 6 · Intro')).toBeTruthy();
      await act(async () => vi.advanceTimersByTime(2000)); // intro is short
      expect(within(show).getByText('2 / 6 · Spielzeit')).toBeTruthy();
      await act(async () => vi.advanceTimersByTime(1000));
      fireEvent.keyDown(window, { key: ' ' });
      expect(within(show).getByText('2 / 6 · Spielzeit · pausiert')).toBeTruthy();
      await act(async () => vi.advanceTimersByTime(10_000));
      expect(within(show).getByText('2 / 6 · Spielzeit · pausiert')).toBeTruthy();
      fireEvent.keyDown(window, { key: ' ' });
      await act(async () => vi.advanceTimersByTime(1999));
      expect(within(show).getByText('2 / 6 · Spielzeit')).toBeTruthy();
      await act(async () => vi.advanceTimersByTime(1));
      expect(within(show).getByText('3 / 6 · Spiel Nr. 1')).toBeTruthy();
      // The page's own arrow keys do not move the preview meanwhile.
      fireEvent.keyDown(window, { key: 'ArrowRight' });
      fireEvent.keyDown(window, { key: 'ArrowRight' });
      fireEvent.keyDown(window, { key: 'ArrowRight' });
      fireEvent.keyDown(window, { key: 'ArrowRight' });
      expect(within(show).getByText('Das war Dezember 2025.')).toBeTruthy();
      fireEvent.keyDown(window, { key: 'ArrowLeft' });
      expect(within(show).getByText('6 / 6 · Zusammenfassung')).toBeTruthy();
      fireEvent.keyDown(window, { key: 'Escape' });
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(screen.getByText('1 / 6 · Intro · ← → zum Blättern')).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('motion', () => {
  const withReducedMotion = (reduce: boolean) => {
    window.matchMedia = ((query: string) => ({
      matches: reduce && query === '(prefers-reduced-motion: reduce)', media: query, onchange: null,
      addListener: () => {}, removeListener: () => {}, addEventListener: () => {}, removeEventListener: () => {}, dispatchEvent: () => false,
    })) as typeof window.matchMedia;
  };
  afterEach(() => {
    delete (window as { matchMedia?: unknown }).matchMedia;
  });

  it('reveals the elements one after another, unless the system asks for less motion', async () => {
    withReducedMotion(false);
    const first = await renderPage(<Wrapped />);
    const reveals = Array.from(document.querySelectorAll<HTMLElement>('.wr-preview .wr-reveal'));
    expect(reveals.map((e) => e.style.animationDelay).slice(0, 3)).toEqual(['40ms', '100ms', '160ms']);
    expect(document.querySelector('.wr-preview .wr-enter')).not.toBeNull();
    first.unmount();

    withReducedMotion(true);
    await renderPage(<Wrapped />);
    expect(document.querySelector('.wr-preview .wr-card')).not.toBeNull();
    expect(document.querySelectorAll('.wr-preview .wr-reveal, .wr-preview .wr-enter')).toHaveLength(0);
    // Numbers show their final value at once.
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(document.querySelector('.wr-preview .wr-big')!.textContent).toBe('12 Std. 30 Min.');
  });
});

describe('card texts', () => {
  const card = async (id: CardId, report: WrappedReport) => {
    const spec = CARD_SPECS.find((c) => c.id === id)!;
    await renderPage(<WrappedCard spec={spec} report={report} format={FORMATS[0]} staticMode />);
    return Array.from(document.querySelectorAll('.wr-line')).map((e) => e.textContent);
  };
  const base = makeReport();
  const runnerUp = (seconds: number) => makeReport({ games: [base.games[0], { ...base.games[1], seconds }] });
  const firstApp = (name: string) => makeReport({ apps: { ...base.apps!, apps: [{ ...base.apps!.apps[0], name }, base.apps!.apps[1]] } });

  it.each<[CardId, WrappedReport, string]>([
    ['longest', makeReport({ averageSessionSeconds: 240 }), 'Im Schnitt dauerte eine Session 4 Min.'],
    ['longest', makeReport({ averageSessionSeconds: 7200 }), 'Im Schnitt dauerte eine Session 2 Std.'],
    ['longest', makeReport({ averageSessionSeconds: 45 }), 'Im Schnitt dauerte eine Session 45 Sek.'],
    ['topList', runnerUp(12_600), 'Knapp dahinter: Star Drift mit 3 Std. 30 Min.'],
    ['apps', firstApp('Acme Inc.'), 'in deinen Apps. Ganz vorne: Acme Inc.'],
    ['apps', firstApp('Spotify'), 'in deinen Apps. Ganz vorne: Spotify.'],
  ])('%s: one full stop after a time text or a name', async (id, report, line) => {
    expect(await card(id, report)).toContain(line);
  });
});

describe('card layout', () => {
  // A figure directly in the card's column would stretch down to the footer as an empty panel.
  it.each(CARD_SPECS.map((c) => c.id))('%s: every figure sits in a row of figures', async (id) => {
    await renderPage(<WrappedCard spec={CARD_SPECS.find((c) => c.id === id)!} report={makeReport()} format={FORMATS[0]} staticMode />);
    const parents = Array.from(document.querySelectorAll('.wr-figure')).map((f) => f.parentElement?.className);
    expect(parents.filter((c) => !c?.split(' ').includes('wr-figures'))).toEqual([]);
  });
});
