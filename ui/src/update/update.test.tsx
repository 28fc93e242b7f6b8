import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import type { UpdateStatus } from '../bridge';
import { formatDate } from '../components/format';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { UpdateLayer, UpdateNotice, splitReleaseNotes, useUpdate } from '.';
import { formatMegabytes } from './InstallScreen';

function status(over: Partial<UpdateStatus> = {}): UpdateStatus {
  return {
    currentVersion: '0.1.0',
    available: { version: '0.2.0', notes: '- Schneller Start\n* Neue Seite\n• Weniger Fehler', date: '2025-03-01T12:00:00Z' },
    checking: false,
    installing: false,
    lastCheckedAt: 1_740_000_000,
    lastError: null,
    autoCheck: true,
    ...over,
  };
}

async function mount(answer: UpdateStatus | null = status(), collapsed = false): Promise<FakeBridge> {
  const bridge = installFakeBridge();
  bridge.answer('get_update_status', answer);
  render(
    <>
      <UpdateNotice collapsed={collapsed} />
      <UpdateLayer />
    </>,
  );
  await act(async () => {});
  return bridge;
}

const dialog = () => screen.queryByRole('dialog');
const installScreen = () => screen.queryByRole('alertdialog');
const openDialog = () => fireEvent.click(screen.getByRole('button', { name: 'Update auf 0.2.0 verfügbar' }));

describe('release notes', () => {
  it('become entries without their bullets; blank lines and bare bullets drop out', () => {
    expect(splitReleaseNotes('- Schneller Start\n* Neue Seite\n   • Weniger Fehler')).toEqual(['Schneller Start', 'Neue Seite', 'Weniger Fehler']);
    expect(splitReleaseNotes('\n  \n-\n *  \n•')).toEqual([]);
    expect(splitReleaseNotes(null)).toEqual([]);
    expect(splitReleaseNotes('  Erste Zeile  \r\nZweite')).toEqual(['Erste Zeile', 'Zweite']);
  });
});

describe('update notice', () => {
  it('shows while an update is available and follows update-status events', async () => {
    const bridge = await mount(status({ available: null }));
    expect(bridge.calls('get_update_status')).toHaveLength(1);
    expect(screen.queryByRole('button', { name: /Update auf/ })).toBeNull();

    act(() => bridge.emit('update-status', status()));
    const notice = screen.getByRole('button', { name: 'Update auf 0.2.0 verfügbar' });
    expect(notice.textContent).toBe('Update verfügbarVersion 0.2.0');

    act(() => bridge.emit('update-status', status({ available: null })));
    expect(screen.queryByRole('button', { name: /Update auf/ })).toBeNull();
  });

  it('keeps only its icon with a tooltip when the sidebar is collapsed', async () => {
    await mount(status(), true);
    const notice = screen.getByRole('button', { name: 'Update auf 0.2.0 verfügbar' });
    expect(notice.textContent).toBe('');
    expect(notice.getAttribute('data-tip')).toBe('Update auf 0.2.0 verfügbar');
    expect(notice.getAttribute('data-tip-side')).toBe('right');
  });

  it('shows nothing when the status cannot be read', async () => {
    const bridge = installFakeBridge();
    bridge.fail('get_update_status', 'kaputt');
    render(<UpdateNotice collapsed={false} />);
    await act(async () => {});
    expect(screen.queryByRole('button')).toBeNull();
  });
});

describe('update dialog', () => {
  it('presents the version, date and notes and focuses the update button', async () => {
    await mount();
    openDialog();
    const d = dialog()!;
    expect(d.getAttribute('aria-labelledby')).toBe(screen.getByRole('heading', { name: 'Quellarc 0.2.0' }).id);
    expect(d.textContent).toContain(`Du hast 0.1.0 · erschienen am ${formatDate(Date.parse('2025-03-01T12:00:00Z') / 1000)}`);
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Schneller Start', 'Neue Seite', 'Weniger Fehler']);
    expect(d.textContent).toContain('Laufende Sessions werden vorher gespeichert. Danach startet Quellarc von selbst neu.');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Jetzt aktualisieren' }));
  });

  it('without notes or date says less', async () => {
    await mount(status({ available: { version: '0.2.0', notes: ' \n - \n', date: null } }));
    openDialog();
    expect(dialog()!.textContent).toContain('Verbesserungen und Fehlerbehebungen.');
    expect(screen.queryByRole('list')).toBeNull();
    expect(dialog()!.textContent).toContain('Du hast 0.1.0');
    expect(dialog()!.textContent).not.toContain('erschienen');
  });

  it('closes with "Später", Escape, the close button and a press on the backdrop, not inside; the notice stays', async () => {
    await mount();
    const closers: (() => void)[] = [
      () => fireEvent.click(screen.getByRole('button', { name: 'Später' })),
      () => fireEvent.keyDown(window, { key: 'Escape' }),
      () => fireEvent.click(screen.getByRole('button', { name: 'Schließen' })),
      () => fireEvent.mouseDown(document.querySelector('.update-backdrop')!),
    ];
    for (const close of closers) {
      openDialog();
      fireEvent.mouseDown(dialog()!);
      expect(dialog()).not.toBeNull();
      act(close);
      expect(dialog()).toBeNull();
      expect(screen.getByRole('button', { name: 'Update auf 0.2.0 verfügbar' })).toBeTruthy();
    }
  });

  it('keeps Tab inside the dialog', async () => {
    await mount();
    openDialog();
    const update = screen.getByRole('button', { name: 'Jetzt aktualisieren' });
    fireEvent.keyDown(window, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Schließen' }));
    fireEvent.keyDown(window, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(update);
  });
});

describe('install screen', () => {
  it('shows at once, before any progress, and the dialog comes back with the error when the install fails', async () => {
    const bridge = await mount();
    bridge.fail('install_update', 'Das Update ist nicht korrekt signiert und wurde aus Sicherheitsgründen nicht installiert.');
    openDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Jetzt aktualisieren' }));
    // Before the reply arrives.
    expect(bridge.calls('install_update')).toHaveLength(1);
    expect(dialog()).toBeNull();
    expect(installScreen()!.textContent).toContain('Verbindung wird hergestellt …');
    expect(screen.getByRole('progressbar').classList.contains('is-unknown')).toBe(true);

    await act(async () => {});
    expect(installScreen()).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe('Das Update ist nicht korrekt signiert und wurde aus Sicherheitsgründen nicht installiert.');
    expect(dialog()).not.toBeNull();
  });

  it('follows the download: known size with percentage, unknown size, done', async () => {
    const bridge = await mount();
    // Success: the program ends itself and the page sees no change.
    bridge.answer('install_update', null);
    openDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Jetzt aktualisieren' }));
    await act(async () => {});
    const bar = () => screen.getByRole('progressbar');
    const detail = () => document.querySelector('.install-detail')!.textContent;
    const fill = () => (document.querySelector('.install-fill') as HTMLElement).style.transform;

    act(() => bridge.emit('update-progress', { downloaded: 524_288, total: 1_048_576 * 3, done: false }));
    expect(detail()).toBe('0,5 von 3,0 MB 17 %');
    expect(bar().getAttribute('aria-valuenow')).toBe('17');
    expect(bar().getAttribute('aria-label')).toBe('Wird heruntergeladen');
    expect(fill()).toBe(`scaleX(${524_288 / (1_048_576 * 3)})`);
    expect(installScreen()!.textContent).toContain('Wird heruntergeladen Version 0.2.0');

    act(() => bridge.emit('update-progress', { downloaded: 2_621_440, total: null, done: false }));
    expect(detail()).toBe('2,5 MB');
    expect(bar().classList.contains('is-unknown')).toBe(true);
    expect(bar().hasAttribute('aria-valuenow')).toBe(false);

    act(() => bridge.emit('update-progress', { downloaded: 0, total: null, done: true }));
    expect(detail()).toBe('Quellarc schließt sich kurz und startet gleich wieder.');
    expect(bar().getAttribute('aria-valuenow')).toBe('100');
    expect(fill()).toBe('scaleX(1)');
    expect(installScreen()!.textContent).toContain('Wird installiert Version 0.2.0');
    expect(installScreen()!.textContent).toContain('Bitte Quellarc nicht beenden, bis das Update fertig ist.');
  });

  it('shows the sweep for an installation the program reports without progress here', async () => {
    await mount(status({ installing: true }));
    expect(installScreen()).not.toBeNull();
    expect(screen.getByRole('progressbar').classList.contains('is-unknown')).toBe(true);
  });

  it('writes megabytes with one decimal and a comma', () => {
    expect(formatMegabytes(0)).toBe('0,0');
    expect(formatMegabytes(1_048_576 * 1234.56)).toBe('1.234,6');
  });
});

describe('update store actions', () => {
  function Probe() {
    const u = useUpdate();
    return (
      <div>
        <span data-testid="error">{u.shownError ?? ''}</span>
        <span data-testid="auto">{String(u.status?.autoCheck)}</span>
        <button type="button" onClick={() => void u.check()}>check</button>
        <button type="button" onClick={() => void u.setAutoCheck(false)}>off</button>
      </div>
    );
  }

  it('check and setAutoCheck take the reply as status, or show the failure before the status error', async () => {
    const bridge = installFakeBridge();
    bridge.answer('get_update_status', status({ lastError: 'Alter Fehler' }));
    render(<Probe />);
    await act(async () => {});
    expect(screen.getByTestId('error').textContent).toBe('Alter Fehler');

    bridge.answer('set_update_auto_check', status({ autoCheck: false, lastError: null }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'off' })));
    expect(bridge.calls('set_update_auto_check')).toEqual([{ enabled: false }]);
    expect(screen.getByTestId('auto').textContent).toBe('false');

    bridge.fail('check_for_update', 'Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen.');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'check' })));
    expect(screen.getByTestId('error').textContent).toBe('Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen.');
  });
});
