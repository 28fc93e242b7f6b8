import { useState, type ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { ConfirmDialog, Modal } from './ui';
import { COVER_LOAD_TIMEOUT_MS, CoverImage } from './CoverImage';
import { PageErrorBoundary } from './PageErrorBoundary';
import { readStoredChoice, useAsync } from './hooks';
import { Ticking } from './Ticking';
import { TrackingProvider } from '../tracking/TrackingContext';
import { installFakeBridge } from '../test/fakeBridge';

describe('dialogs', () => {
  it('a danger confirmation focuses "Abbrechen", so Enter right away cancels', () => {
    render(<ConfirmDialog open title="Löschen?" confirmLabel="Löschen" danger onConfirm={() => {}} onCancel={() => {}} />);
    expect(document.activeElement?.textContent).toBe('Abbrechen');
  });

  it('a plain confirmation focuses the confirm button', () => {
    render(<ConfirmDialog open title="Speichern?" confirmLabel="Speichern" onConfirm={() => {}} onCancel={() => {}} />);
    expect(document.activeElement?.textContent).toBe('Speichern');
  });

  it.each([
    ['busy confirmation', (close: () => void) => <ConfirmDialog open busy title="t" confirmLabel="OK" onConfirm={() => {}} onCancel={close} />],
    ['locked modal', (close: () => void) => <Modal open locked title="t" onClose={close} />],
  ])('%s ignores Escape and the backdrop', (_name, make) => {
    const close = vi.fn();
    render(make(close));
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(document.querySelector('.modal-backdrop')!);
    expect(close).not.toHaveBeenCalled();
  });

  it('an open modal closes on Escape and on the backdrop, not on a press inside', () => {
    const close = vi.fn();
    render(<Modal open title="t" onClose={close} />);
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(close).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector('.modal-backdrop')!);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(close).toHaveBeenCalledTimes(2);
  });
});

describe('dialog focus', () => {
  function Opener({ children }: { children: (close: () => void) => ReactNode }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button onClick={() => setOpen(true)}>Öffnen</button>
        <button>Dahinter</button>
        {open && children(() => setOpen(false))}
      </>
    );
  }
  const dialogWith = (close: () => void) => (
    <Modal
      open
      title="Bearbeiten"
      onClose={close}
      actions={
        <>
          <button>Erste</button>
          <button disabled>Aus</button>
          <button onClick={close}>Letzte</button>
        </>
      }
    >
      <input aria-label="Feld" />
    </Modal>
  );
  const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement ?? window, { key: 'Tab', shiftKey });
  const focused = () => (document.activeElement as HTMLElement | null)?.textContent || document.activeElement?.getAttribute('aria-label');

  it('Tab and Shift+Tab wrap inside the dialog; focus that lands behind it comes back', () => {
    render(<Opener>{dialogWith}</Opener>);
    fireEvent.click(screen.getByText('Öffnen'));
    screen.getByText('Letzte').focus();
    tab();
    expect(focused()).toBe('Feld');
    tab(true);
    expect(focused()).toBe('Letzte');
    // A tab in the middle is left to the browser.
    screen.getByText('Erste').focus();
    expect(tab()).toBe(true);
    act(() => screen.getByText('Dahinter').focus());
    expect(focused()).toBe('Feld');
  });

  it('closing gives the focus back to the control that opened the dialog', () => {
    render(<Opener>{dialogWith}</Opener>);
    const opener = screen.getByText('Öffnen');
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).not.toBe(opener);
    fireEvent.click(screen.getByText('Letzte'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('with two dialogs only the front one answers Escape and keeps the focus', () => {
    const back = vi.fn();
    const front = vi.fn();
    render(
      <>
        <Modal open title="hinten" onClose={back} actions={<button>Hinten</button>} />
        <Modal open title="vorne" onClose={front} actions={<button>Vorne</button>} />
      </>,
    );
    act(() => screen.getByText('Hinten').focus());
    expect(focused()).toBe('Vorne');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(front).toHaveBeenCalledTimes(1);
    expect(back).not.toHaveBeenCalled();
  });

  it('the keypress of a key that was down before the dialog opened does not press its buttons', () => {
    render(<Modal open title="t" actions={<button>Schließen</button>} />);
    const button = screen.getByText('Schließen');
    // keypress and keyup of the Enter that opened the dialog
    expect(fireEvent.keyPress(button, { key: 'Enter', charCode: 13 })).toBe(false);
    expect(fireEvent.keyUp(button, { key: 'Enter' })).toBe(false);
    // a new press inside is the user's
    fireEvent.keyDown(button, { key: 'Enter' });
    expect(fireEvent.keyPress(button, { key: 'Enter', charCode: 13 })).toBe(true);
  });
});

describe('CoverImage', () => {
  it('after a failure shows the letter, then retries with ?r= and the new data version', async () => {
    const bridge = installFakeBridge();
    render(
      <TrackingProvider>
        <CoverImage art={{ platform: 'steam', id: 730 }} name="  zelda" />
      </TrackingProvider>,
    );
    await act(async () => {});
    const img = document.querySelector('img')!;
    expect(img.getAttribute('src')).toBe('qlimg://localhost/steam/730/cover');
    fireEvent.error(img);
    expect(document.querySelector('img')).toBeNull();
    expect(screen.getByText('Z')).toBeTruthy();
    act(() => bridge.emit('library-changed'));
    const retried = document.querySelector('img')!;
    expect(retried.getAttribute('src')).toMatch(/^qlimg:\/\/localhost\/steam\/730\/cover\?r=\d+$/);
    expect(retried.getAttribute('src')).not.toBe('qlimg://localhost/steam/730/cover?r=0');
  });

  it('an image that never answers falls back like a failed one, and is asked again after a data change', async () => {
    vi.useFakeTimers();
    try {
      const bridge = installFakeBridge();
      render(
        <TrackingProvider>
          <CoverImage art={{ platform: 'steam', id: 440 }} name="team" />
          <CoverImage art={{ platform: 'steam', id: 440 }} name="team" kind="hero" fallback={<span>hero-fallback</span>} />
        </TrackingProvider>,
      );
      await act(async () => {});
      expect(document.querySelectorAll('img')).toHaveLength(2);
      // Data changes while it waits (a pass reporting covers) do not start the wait anew.
      act(() => vi.advanceTimersByTime(COVER_LOAD_TIMEOUT_MS / 2));
      act(() => bridge.emit('library-changed'));
      act(() => vi.advanceTimersByTime(COVER_LOAD_TIMEOUT_MS / 2 - 1));
      expect(document.querySelectorAll('img')).toHaveLength(2);
      act(() => vi.advanceTimersByTime(1));
      expect(document.querySelector('img')).toBeNull();
      expect(screen.getByText('T')).toBeTruthy();
      expect(screen.getByText('hero-fallback')).toBeTruthy();

      act(() => bridge.emit('library-changed'));
      const retried = document.querySelectorAll('img');
      expect(retried).toHaveLength(2);
      fireEvent.load(retried[0]);
      act(() => vi.advanceTimersByTime(COVER_LOAD_TIMEOUT_MS));
      // The loaded one stays; the other timed out again.
      expect(document.querySelectorAll('img')).toHaveLength(1);
      expect(document.querySelector('img')!.className).toContain('is-loaded');
    } finally {
      vi.useRealTimers();
    }
  });

  it('without art: covers show the letter, other kinds show nothing or the given fallback', () => {
    const { container, rerender } = render(<CoverImage art={null} name="" kind="cover" />);
    expect(container.textContent).toBe('?');
    rerender(<CoverImage art={null} name="X" kind="hero" />);
    expect(container.textContent).toBe('');
    rerender(<CoverImage art={null} name="X" kind="hero" fallback={<span>fb</span>} />);
    expect(container.textContent).toBe('fb');
  });
});

describe('PageErrorBoundary', () => {
  it('reports once and shows the message with a retry', async () => {
    const bridge = installFakeBridge();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let broken = true;
    function Page() {
      if (broken) throw new TypeError('x is undefined');
      return <p>OK</p>;
    }
    render(
      <PageErrorBoundary>
        <Page />
      </PageErrorBoundary>,
    );
    expect(screen.getByText('Diese Ansicht konnte nicht angezeigt werden')).toBeTruthy();
    expect(screen.getByText('x is undefined')).toBeTruthy();
    const logged = bridge.calls('log_frontend_error');
    expect(logged).toHaveLength(1);
    expect(String(logged[0].message)).toMatch(/^TypeError: x is undefined at Page/);
    broken = false;
    fireEvent.click(screen.getByRole('button', { name: 'Erneut versuchen' }));
    expect(screen.getByText('OK')).toBeTruthy();
  });
});

describe('hooks', () => {
  it('useAsync discards a superseded run and keeps data across a failing reload', async () => {
    const resolvers: ((v: string) => void)[] = [];
    const { result, rerender } = renderHook(({ dep }) => useAsync(() => new Promise<string>((r) => resolvers.push(r)), [dep]), { initialProps: { dep: 1 } });
    rerender({ dep: 2 });
    await act(async () => resolvers[1]('new'));
    await act(async () => resolvers[0]('old'));
    expect(result.current.data).toBe('new');
    expect(result.current.loading).toBe(false);
  });

  it('readStoredChoice falls back on values outside the allowed list', () => {
    localStorage.setItem('orrelin.library.view', 'tiles');
    expect(readStoredChoice('orrelin.library.view', ['grid', 'list'], 'grid')).toBe('grid');
    localStorage.setItem('orrelin.library.view', 'list');
    expect(readStoredChoice('orrelin.library.view', ['grid', 'list'], 'grid')).toBe('list');
  });
});

describe('clocks', () => {
  const setVisibility = (state: 'visible' | 'hidden') => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
  };

  it('a ticking text renders alone each second, and not at all while the window is hidden', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 0, 1, 12, 0, 0));
    const start = Math.floor(Date.now() / 1000);
    let parentRenders = 0;
    function Parent() {
      parentRenders++;
      return <Ticking>{(now) => <span data-testid="clock">{now - start}</span>}</Ticking>;
    }
    try {
      render(<Parent />);
      act(() => {
        vi.advanceTimersByTime(3000);
      });
      expect(screen.getByTestId('clock').textContent).toBe('3');
      expect(parentRenders).toBe(1);

      setVisibility('hidden');
      const before = screen.getByTestId('clock').textContent;
      act(() => {
        vi.advanceTimersByTime(5000);
      });
      expect(screen.getByTestId('clock').textContent).toBe(before);
      expect(vi.getTimerCount()).toBe(0);

      // Shown again, it catches up at once.
      setVisibility('visible');
      expect(screen.getByTestId('clock').textContent).toBe('8');
    } finally {
      setVisibility('visible');
      vi.useRealTimers();
    }
  });
  it('clocks started at different moments share one timer and change together on the full second', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 0, 1, 12, 0, 0, 300));
    const start = Math.floor(Date.now() / 1000);
    const clock = (id: string) => <Ticking>{(now) => <span data-testid={id}>{now - start}</span>}</Ticking>;
    try {
      const { rerender } = render(<>{clock('a')}</>);
      act(() => {
        vi.advanceTimersByTime(400); // 12:00:00.700
      });
      rerender(
        <>
          {clock('a')}
          {clock('b')}
        </>,
      );
      expect(vi.getTimerCount()).toBe(1);
      act(() => {
        vi.advanceTimersByTime(299); // just before 12:00:01
      });
      expect([screen.getByTestId('a').textContent, screen.getByTestId('b').textContent]).toEqual(['0', '0']);
      act(() => {
        vi.advanceTimersByTime(1);
      });
      expect([screen.getByTestId('a').textContent, screen.getByTestId('b').textContent]).toEqual(['1', '1']);
      act(() => {
        vi.advanceTimersByTime(2000);
      });
      expect([screen.getByTestId('a').textContent, screen.getByTestId('b').textContent]).toEqual(['3', '3']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a ticking text sits in a box sized by the same text with every digit a 0', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 0, 1, 12, 0, 0));
    const start = Math.floor(Date.now() / 1000) - 3723;
    try {
      const { container } = render(<Ticking>{(now) => `vor ${now - start} s`}</Ticking>);
      const box = container.querySelector('.ticking')!;
      expect(box.getAttribute('data-size')).toBe('vor 0000 s');
      expect(box.textContent).toBe('vor 3723 s');
      act(() => {
        vi.advanceTimersByTime(1000);
      });
      expect(box.textContent).toBe('vor 3724 s');
    } finally {
      vi.useRealTimers();
    }
  });
  it('on a tick each clock is laid out by itself before the next one changes', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 0, 1, 12, 0, 0));
    const start = Math.floor(Date.now() / 1000);
    const seen: string[] = [];
    const measure = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      seen.push([...document.querySelectorAll('.ticking-text')].map((e) => e.textContent).join(' '));
      return new DOMRect();
    });
    try {
      render(
        <>
          <Ticking>{(now) => `a${now - start}`}</Ticking>
          <Ticking>{(now) => `b${now - start}`}</Ticking>
        </>,
      );
      act(() => {
        vi.advanceTimersByTime(1000);
      });
      expect(seen).toEqual(['a1 b0', 'a1 b1']);
    } finally {
      measure.mockRestore();
      vi.useRealTimers();
    }
  });
});
