import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { installFakeBridge } from '../../../test/fakeBridge';
import { crosshairState } from '../../../test/crosshairFixture';
import { CrosshairCard } from './CrosshairCard';

describe('CrosshairCard', () => {
  it('shows the switch, hotkey and monitor, and switches through the program', async () => {
    const bridge = installFakeBridge();
    bridge.answer('get_crosshair_state', crosshairState({ monitor: 'screen' }));
    bridge.answer('set_crosshair_enabled', crosshairState({ enabled: true }));
    let page = '';
    render(<CrosshairCard onNavigate={(p) => (page = p.name)} />);
    await act(async () => {});
    expect(screen.getByText('Aus. Einschalten zeigt das Fadenkreuz und aktiviert den Hotkey.')).toBeTruthy();
    expect(screen.getByText('F2')).toBeTruthy();
    expect(screen.getByText('Bildschirm 1 · 1920×1080 (Hauptbildschirm)')).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'Crosshair Overlay' }));
    await act(async () => {});
    expect(bridge.calls('set_crosshair_enabled')).toEqual([{ enabled: true }]);
    // the card waits for the program's event
    expect(screen.getByText(/^Aus\./)).toBeTruthy();
    act(() => bridge.emit('crosshair-state', crosshairState({ enabled: true, hotkeyError: 'Der Dienst für Hotkeys läuft nicht.' })));
    expect(screen.getByText(/^Aktiv\./)).toBeTruthy();
    expect(screen.getByText('Der Dienst für Hotkeys läuft nicht.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Crosshair Studio öffnen' }));
    expect(page).toBe('crosshair');
  });

  it('a failed first load shows only the error', async () => {
    const bridge = installFakeBridge();
    bridge.fail('get_crosshair_state', 'kaputt');
    render(<CrosshairCard onNavigate={() => {}} />);
    await act(async () => {});
    expect(screen.getByText('kaputt')).toBeTruthy();
    expect(screen.queryByRole('switch')).toBeNull();
  });
});
