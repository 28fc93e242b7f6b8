import { describe, expect, it } from 'vitest';
import { fireEvent, screen, within } from '@testing-library/react';
import { chooseOption } from '../../test/select';
import { bridgeWithTracking, renderPage, settle } from '../testing';
import { AppsPage } from './AppsPage';
import { appNameFromExe, orderedEnabled, shareOf, topApp, weekBarHeights } from './apps';
import type { AppUsage, AppsOverview } from './types';

function app(id: number, name: string, over: Partial<AppUsage> = {}): AppUsage {
  return {
    id, name, exeName: `${name.toLowerCase()}.exe`, mode: 'focus', enabled: true, builtin: false, todaySeconds: 0, weekSeconds: 0,
    totalSeconds: 0, lastUsedAt: null, active: false, ...over,
  };
}

const DAY = 86_400;
function overview(apps: AppUsage[], over: Partial<AppsOverview> = {}): AppsOverview {
  return {
    enabled: true, paused: false, apps, todaySeconds: 0, weekSeconds: 0,
    days: Array.from({ length: 7 }, (_, i) => ({ dayStart: 1_700_000_000 + i * DAY, seconds: 0 })), ...over,
  };
}

describe('applications logic', () => {
  it('switched-on apps: running first, then today, then the week; ties keep the program order', () => {
    const apps = [
      app(1, 'A', { todaySeconds: 60, weekSeconds: 100 }),
      app(2, 'B', { todaySeconds: 60, weekSeconds: 900 }),
      app(3, 'C', { active: true }),
      app(4, 'D', { enabled: false, todaySeconds: 9999 }),
      app(5, 'E'),
      app(6, 'F'),
    ];
    const ordered = orderedEnabled(apps);
    expect(ordered.map((a) => a.name)).toEqual(['C', 'B', 'A', 'E', 'F']);
    expect(topApp(ordered)?.name).toBe('B');
    expect(topApp([app(1, 'A')])).toBeNull();
    // Equal week time: the first in card order wins.
    expect(topApp([app(1, 'A', { weekSeconds: 5 }), app(2, 'B', { weekSeconds: 5 })])?.name).toBe('A');
  });

  it('shares: at least 3 % with any time, empty without, tooltip rounded', () => {
    const tiny = app(1, 'Tiny', { weekSeconds: 1 });
    const big = app(2, 'Big', { weekSeconds: 36_000 });
    const none = app(3, 'None');
    const enabled = [tiny, big, none];
    expect(shareOf(tiny, enabled)).toEqual({ fill: 3, percent: 0 });
    expect(shareOf(none, enabled)).toEqual({ fill: 0, percent: 0 });
    expect(shareOf(big, enabled).percent).toBe(100);
    expect(shareOf(none, [none])).toEqual({ fill: 0, percent: 0 });
  });

  it('week bars are relative to the largest day, at least 4 %', () => {
    expect(weekBarHeights([{ seconds: 0 }, { seconds: 50 }, { seconds: 200 }])).toEqual([4, 25, 100]);
    expect(weekBarHeights([{ seconds: 0 }, { seconds: 0 }])).toEqual([4, 4]);
  });

  it.each([
    ['notion.exe', 'Notion'],
    ['obs64.exe', 'Obs64'],
    ['MyApp.EXE', 'MyApp'],
    ['tool', 'Tool'],
  ])('name of %s is %s', (exe, name) => expect(appNameFromExe(exe)).toBe(name));
});

describe('applications page', () => {
  it('with app tracking off shows only the opt-in; switching on shows the full page', async () => {
    const bridge = bridgeWithTracking();
    let on = false;
    bridge.answer('get_apps_overview', () => overview([app(1, 'Spotify', { builtin: true, enabled: false })], { enabled: on }));
    bridge.answer('set_app_tracking', (a: Record<string, unknown>) => {
      on = a.enabled === true;
      return null;
    });
    await renderPage(<AppsPage />);
    expect(screen.queryByRole('button', { name: 'App hinzufügen' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'App-Tracking einschalten' }));
    await settle();
    expect(bridge.calls('set_app_tracking')).toEqual([{ enabled: true }]);
    expect(screen.getByText('0 Min.')).toBeTruthy();
    expect(screen.getByText('Gerade keine App aktiv')).toBeTruthy();
    expect(screen.getByText('Noch keine Zeit erfasst')).toBeTruthy();
    expect(screen.getByText('Keine App eingeschaltet')).toBeTruthy();
    // A built-in suggestion has no remove button.
    expect(screen.queryByRole('button', { name: 'Spotify entfernen' })).toBeNull();
  });

  it('switches, modes and removal send the row with the one change; refusals show unchanged', async () => {
    const bridge = bridgeWithTracking();
    const notion = app(7, 'Notion', { mode: 'running', todaySeconds: 600, weekSeconds: 3600, totalSeconds: 7260, active: true });
    bridge.answer('get_apps_overview', overview([notion, app(8, 'Code', { exeName: 'code.exe', enabled: false, builtin: true })], { paused: true }));
    await renderPage(<AppsPage />);
    expect(screen.getByText(/^Das Tracking ist pausiert/)).toBeTruthy();
    expect(screen.getByText('1 App läuft gerade')).toBeTruthy();
    const card = screen.getByRole('article', { name: 'Notion' });
    chooseOption(within(card).getByRole('combobox', { name: 'Messung für Notion' }), 'Im Vordergrund');
    await settle();
    expect(bridge.calls('update_tracked_app')).toEqual([{ id: 7, name: 'Notion', mode: 'focus', enabled: true }]);

    bridge.fail('update_tracked_app', 'Unbekannte Messart: focus2');
    fireEvent.click(screen.getByRole('switch', { name: 'Code erfassen' }));
    await settle();
    expect(bridge.calls('update_tracked_app')[1]).toEqual({ id: 8, name: 'Code', mode: 'focus', enabled: true });
    expect(screen.getByRole('alert').textContent).toBe('Unbekannte Messart: focus2');

    fireEvent.click(within(card).getByRole('button', { name: 'Notion entfernen' }));
    const dialog = screen.getByRole('dialog', { name: 'Notion entfernen?' });
    expect(dialog.textContent).toContain('zusammen mit ihrer erfassten Zeit (2 Std. 1 Min.)');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Entfernen' }));
    await settle();
    expect(bridge.calls('delete_tracked_app')).toEqual([{ id: 7 }]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('the add dialog: candidates fill the fields, typing drops the mark, a refusal keeps it open', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_apps_overview', overview([]));
    bridge.answer('get_app_candidates', [{ exeName: 'notion.exe', title: 'Meine Seite' }]);
    bridge.fail('add_tracked_app', 'Die App ist bereits in der Liste.');
    await renderPage(<AppsPage />);
    fireEvent.click(screen.getByRole('button', { name: 'App hinzufügen' }));
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'App hinzufügen' });
    const add = within(dialog).getByRole('button', { name: 'Hinzufügen' }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    const pick = within(dialog).getByRole('button', { name: /notion\.exe · Meine Seite/ });
    fireEvent.click(pick);
    const name = within(dialog).getByLabelText('Name') as HTMLInputElement;
    const exe = within(dialog).getByLabelText('Programmdatei') as HTMLInputElement;
    expect([name.value, exe.value]).toEqual(['Notion', 'notion.exe']);
    expect(pick.getAttribute('aria-pressed')).toBe('true');
    fireEvent.change(exe, { target: { value: 'notion.exe ' } });
    expect(pick.getAttribute('aria-pressed')).toBe('false');
    fireEvent.change(name, { target: { value: '   ' } });
    expect(add.disabled).toBe(true);
    fireEvent.change(name, { target: { value: ' Notizen' } });
    fireEvent.click(add);
    await settle();
    expect(bridge.calls('add_tracked_app')).toEqual([{ exeName: 'notion.exe ', name: ' Notizen', mode: 'focus' }]);
    expect(within(dialog).getByRole('alert').textContent).toBe('Die App ist bereits in der Liste.');
    expect(name.value).toBe(' Notizen');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a failed candidate search leaves an empty list and the error; the file name can still be typed', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_apps_overview', overview([]));
    bridge.fail('get_app_candidates', 'Die Prozessliste ist nicht lesbar.');
    await renderPage(<AppsPage />);
    fireEvent.click(screen.getByRole('button', { name: 'App hinzufügen' }));
    await settle();
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByRole('alert').textContent).toBe('Die Prozessliste ist nicht lesbar.');
    expect(within(dialog).queryByText('Kein weiteres geöffnetes Programm gefunden.')).toBeNull();
  });

  it('reloads on "apps-changed"', async () => {
    const bridge = bridgeWithTracking();
    bridge.answer('get_apps_overview', overview([]));
    await renderPage(<AppsPage />);
    const before = bridge.calls('get_apps_overview').length;
    bridge.emit('apps-changed');
    await settle();
    expect(bridge.calls('get_apps_overview').length).toBe(before + 1);
  });
});
