import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { UpdateStatus } from '../../../bridge';
import { formatDateTime } from '../../../components/format';
import { installFakeBridge, type FakeBridge } from '../../../test/fakeBridge';
import { UpdateLayer } from '../../../update';
import { UpdatesCard } from './UpdatesCard';

const sixLines = '- Schnellerer Start\n* Neue Timeline\n• Weniger Fehler\nBessere Cover\n- Fünfte Zeile\n- Sechste Zeile';

function status(over: Partial<UpdateStatus> = {}): UpdateStatus {
  return {
    currentVersion: '0.1.0',
    available: null,
    checking: false,
    installing: false,
    lastCheckedAt: null,
    lastError: null,
    autoCheck: true,
    configured: true,
    ...over,
  };
}
const offered = (over: Partial<UpdateStatus> = {}) =>
  status({ available: { version: '0.2.0', notes: sixLines, date: null }, lastCheckedAt: 1_740_000_000, ...over });

async function mount(first: UpdateStatus | null): Promise<FakeBridge> {
  const bridge = installFakeBridge();
  bridge.answer('get_update_status', first);
  render(
    <>
      <UpdatesCard />
      <UpdateLayer />
    </>,
  );
  await act(async () => {});
  return bridge;
}

const line = () => screen.getByText('Nach Updates suchen').nextElementSibling!.textContent;
const checkButton = () => screen.getByRole('button', { name: 'Jetzt prüfen' }) as HTMLButtonElement;
const autoToggle = () => screen.getByRole('switch', { name: 'Automatisch nach Updates suchen' }) as HTMLInputElement;
const box = () => document.querySelector('.update-box') as HTMLElement | null;

describe('updates card', () => {
  it('draws nothing until the status is known', async () => {
    const bridge = await mount(null);
    expect(screen.queryByText('Updates')).toBeNull();
    act(() => bridge.emit('update-status', status()));
    expect(line()).toBe('Installiert: Version 0.1.0.');
  });

  it('an available update gets the highlighted box with four lines of notes', async () => {
    const bridge = await mount(offered());
    expect(line()).toBe('Version 0.2.0 ist verfügbar.');
    const b = within(box()!);
    expect(b.getByText('Neu')).toBeTruthy();
    expect(b.getByText('Quellarc 0.2.0')).toBeTruthy();
    expect(b.getByText('aktuell 0.1.0')).toBeTruthy();
    expect(b.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Schnellerer Start', 'Neue Timeline', 'Weniger Fehler', 'Bessere Cover']);
    expect(b.getByText('Laufende Sessions werden vorher gespeichert. Danach startet Quellarc von selbst neu.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Update ansehen' })).toBeNull();

    fireEvent.click(b.getByRole('button', { name: 'Alle Neuerungen' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Später' }));

    bridge.answer('install_update', () => new Promise(() => {}));
    fireEvent.click(b.getByRole('button', { name: 'Jetzt aktualisieren' }));
    await act(async () => {});
    expect(bridge.calls('install_update')).toHaveLength(1);
  });

  it('after a check without news it says so with the time of the check', async () => {
    await mount(status({ lastCheckedAt: 1_740_000_000 }));
    expect(line()).toBe(`Du hast die neueste Version (0.1.0). Zuletzt geprüft: ${formatDateTime(1_740_000_000)}.`);
    expect(box()).toBeNull();
  });

  it('while checking the button spins and stays locked; the answer replaces the line', async () => {
    const bridge = await mount(status());
    let answer: (s: UpdateStatus) => void = () => {};
    bridge.answer('check_for_update', () => new Promise((resolve) => (answer = resolve)));
    fireEvent.click(checkButton());
    act(() => bridge.emit('update-status', status({ checking: true })));
    expect(line()).toBe('Suche nach Updates …');
    expect(checkButton().disabled).toBe(true);
    expect(checkButton().getAttribute('aria-busy')).toBe('true');
    await act(async () => answer(status({ lastCheckedAt: 1_740_000_000 })));
    expect(line()).toMatch(/^Du hast die neueste Version \(0\.1\.0\)\. Zuletzt geprüft: /);
    expect(checkButton().disabled).toBe(false);
    expect(checkButton().getAttribute('aria-busy')).toBeNull();
    expect(bridge.calls('check_for_update')).toHaveLength(1);
  });

  it('during an installation every control is locked and no error shows', async () => {
    await mount(offered({ installing: true, lastError: 'Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen.' }));
    expect(checkButton().disabled).toBe(true);
    expect(autoToggle().disabled).toBe(true);
    expect((within(box()!).getByRole('button', { name: 'Jetzt aktualisieren' }) as HTMLButtonElement).disabled).toBe(true);
    expect(document.querySelector('.set-section [role="alert"]')).toBeNull();
  });

  it('shows the last error and the error of a failed check', async () => {
    const bridge = await mount(status({ lastCheckedAt: 1_740_000_000, lastError: 'Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen.' }));
    expect(screen.getByRole('alert').textContent).toBe('Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen.');
    // A failed check does not claim the newest version is installed.
    expect(line()).toBe('Installiert: Version 0.1.0.');
    bridge.fail('check_for_update', 'Das Update läuft bereits.');
    fireEvent.click(checkButton());
    await act(async () => {});
    expect(screen.getByRole('alert').textContent).toBe('Das Update läuft bereits.');
    // The automatic check switches through the store.
    bridge.answer('set_update_auto_check', status({ autoCheck: false }));
    fireEvent.click(autoToggle());
    await act(async () => {});
    expect(bridge.calls('set_update_auto_check')).toEqual([{ enabled: false }]);
    expect(autoToggle().checked).toBe(false);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a build without release hosts says updates are not set up, without an error, and offers nothing', async () => {
    await mount(status({ configured: false }));
    expect(line()).toBe('Updates sind in diesem Build nicht eingerichtet.');
    expect(checkButton().disabled).toBe(true);
    expect(autoToggle().checked).toBe(false);
    expect(autoToggle().disabled).toBe(true);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(box()).toBeNull();
  });
});
