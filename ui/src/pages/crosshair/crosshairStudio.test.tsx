import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { installFakeBridge } from '../../test/fakeBridge';
import { cfg, crosshairState } from '../../test/crosshairFixture';
import type { CrosshairState } from '../../crosshair/model';
import { CrosshairStudioPage } from './CrosshairStudio';

async function mount(state: CrosshairState = crosshairState()) {
  const bridge = installFakeBridge();
  bridge.answer('get_crosshair_state', state);
  bridge.answer('set_crosshair_config', (a: Record<string, unknown>) => a.config);
  render(<CrosshairStudioPage page={{ name: 'crosshair' }} query="" onNavigate={() => {}} />);
  await act(async () => {});
  return bridge;
}

const tab = (name: string) => fireEvent.click(screen.getByRole('tab', { name }));
const sliders = () => screen.queryAllByRole('slider').map((s) => s.getAttribute('aria-label'));

describe('CrosshairStudioPage', () => {
  it('switched off: the activation bar invites, the preview says so, the editor works', async () => {
    const bridge = await mount();
    expect(screen.getByText('Ausgeschaltet')).toBeTruthy();
    expect(screen.queryByRole('switch', { name: 'Fadenkreuz sichtbar' })).toBeNull();
    expect(screen.getByText('Vorschau')).toBeTruthy();
    fireEvent.click(screen.getByRole('radio', { name: 'Punkt' }));
    await act(async () => {});
    expect(bridge.calls('set_crosshair_config').at(-1)?.config).toMatchObject({ shape: 'dot' });
    fireEvent.click(screen.getByRole('button', { name: 'Crosshair aktivieren' }));
    await act(async () => {});
    expect(bridge.calls('set_crosshair_enabled')).toEqual([{ enabled: true }]);
  });

  it('on and hidden: grey status, the hotkey sentence, the preview tag', async () => {
    await mount(crosshairState({ enabled: true, visible: false }));
    expect(screen.getByText('Eingeschaltet')).toBeTruthy();
    expect(screen.getByText(/Das Fadenkreuz ist gerade ausgeblendet\./)).toBeTruthy();
    expect(screen.getByText('Vorschau')).toBeTruthy();
    expect(screen.getByRole('switch', { name: 'Fadenkreuz sichtbar' })).toBeTruthy();
  });

  it('a refused hotkey shows the warning and hides the hotkey sentence', async () => {
    await mount(crosshairState({ enabled: true, hotkeyError: 'F2 ist bereits von einem anderen Programm belegt. Bitte wähle eine andere Kombination.' }));
    expect(screen.getByText(/Die Schnellsteuerung ist erst mit einem freien Hotkey erreichbar\./)).toBeTruthy();
    expect(screen.queryByText(/öffnet die Schnellsteuerung im Spiel/)).toBeNull();
    expect(screen.getByText('Live auf dem Bildschirm')).toBeTruthy();
  });

  it('the size tab offers what the shape uses', async () => {
    const cases: [string, string[]][] = [
      ['dot', ['Punktgröße']],
      ['circle', ['Linienstärke', 'Kreisradius']],
      ['circleDot', ['Linienstärke', 'Kreisradius']],
      ['t', ['Linienlänge', 'Linienstärke', 'Abstand zur Mitte']],
    ];
    for (const [shape, expected] of cases) {
      document.body.innerHTML = '';
      await mount(crosshairState({ config: cfg({ shape: shape as never, gap: 20 }) }));
      tab('Maße');
      expect(sliders()).toEqual(expected);
      if (shape === 't') expect((screen.getByRole('slider', { name: 'Abstand zur Mitte' }) as HTMLInputElement).value).toBe('8');
      if (shape === 'circleDot') expect(screen.getByText(/Zwei Linien kreuzen sich/)).toBeTruthy();
    }
  });

  it('HEX field, swatches, outline lock and Standard', async () => {
    const bridge = await mount(crosshairState({ config: cfg({ color: '#ffffff', shape: 'crossOutline', outline: false }) }));
    tab('Farbe');
    expect(screen.getByRole('button', { name: 'Farbe #FFFFFF' }).className).toContain('selected');
    const hex = screen.getByRole('textbox', { name: 'HEX' }) as HTMLInputElement;
    fireEvent.change(hex, { target: { value: '#ff00' } });
    fireEvent.blur(hex);
    expect(hex.value).toBe('#FFFFFF');
    fireEvent.change(hex, { target: { value: '#ff0000' } });
    await act(async () => {});
    expect(bridge.calls('set_crosshair_config').at(-1)?.config).toMatchObject({ color: '#FF0000' });
    tab('Kontur');
    const outline = screen.getByRole('switch', { name: 'Kontur' }) as HTMLInputElement;
    expect(outline.checked).toBe(true);
    expect(outline.disabled).toBe(true);
    expect(screen.getByRole('slider', { name: 'Konturstärke' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /Standard/ }));
    await new Promise((r) => setTimeout(r, 50));
    await act(async () => {});
    expect(bridge.calls('set_crosshair_config').at(-1)?.config).toEqual(cfg());
  });

  it('captures a combination and gives the hotkey back afterwards', async () => {
    const bridge = await mount(crosshairState({ enabled: true }));
    bridge.answer('set_crosshair_hotkey', null);
    fireEvent.click(screen.getByRole('button', { name: 'Neue Kombination aufnehmen' }));
    await act(async () => {});
    expect(bridge.calls('crosshair_capture_hotkey')).toEqual([{ capturing: true }]);
    expect(screen.getByText('Tastenkombination drücken …')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Alt', altKey: true });
    expect(screen.getByText('Tastenkombination drücken …')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'K', keyCode: 75, ctrlKey: true, shiftKey: true });
    await act(async () => {});
    await act(async () => {});
    expect(bridge.calls('set_crosshair_hotkey')).toEqual([{ mods: 6, vk: 75 }]);
    expect(bridge.calls('crosshair_capture_hotkey').at(-1)).toEqual({ capturing: false });
    expect(screen.getByText('Gespeichert, gilt sofort.')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Neue Kombination aufnehmen' }));
    fireEvent.keyDown(window, { key: 'Escape', keyCode: 27 });
    await act(async () => {});
    expect(bridge.calls('set_crosshair_hotkey')).toHaveLength(1);
    expect(bridge.calls('crosshair_capture_hotkey').at(-1)).toEqual({ capturing: false });
  });

  it('a refused combination shows the program text', async () => {
    const bridge = await mount(crosshairState({ enabled: true }));
    bridge.fail('set_crosshair_hotkey', 'Strg + S wird von vielen Programmen benutzt. Bitte wähle eine andere Kombination.');
    fireEvent.click(screen.getByRole('button', { name: 'Neue Kombination aufnehmen' }));
    fireEvent.keyDown(window, { key: 's', keyCode: 83, ctrlKey: true });
    await act(async () => {});
    await act(async () => {});
    expect(screen.getByText(/Strg \+ S wird von vielen Programmen benutzt/)).toBeTruthy();
  });

  it('monitor choice and count', async () => {
    const monitors = [
      { id: 'A', label: 'Bildschirm 1 · 1920×1080 (Hauptbildschirm)', primary: true },
      { id: 'B', label: 'Bildschirm 2 · 2560×1440', primary: false },
      { id: 'C', label: 'Bildschirm 3 · 1280×1024', primary: false },
    ];
    await mount(crosshairState({ monitors, monitor: 'gone' }));
    expect(screen.getByText(/^3 Bildschirme erkannt\./)).toBeTruthy();
    const select = screen.getByRole('combobox', { name: 'Anzeigen auf' });
    expect(within(select).queryByText('Hauptbildschirm') ?? select.textContent).toBeTruthy();
    expect(select.textContent).toContain('Hauptbildschirm');
  });
});
