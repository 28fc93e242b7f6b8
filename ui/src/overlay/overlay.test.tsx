import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { installFakeBridge } from '../test/fakeBridge';
import { cfg, crosshairState } from '../test/crosshairFixture';
import type { CrosshairState } from '../crosshair/model';
import { CrosshairView } from './CrosshairView';
import { PopupView } from './PopupView';
import { overlayView } from './main';

async function mount(ui: JSX.Element, state: CrosshairState) {
  const bridge = installFakeBridge();
  bridge.answer('get_crosshair_state', state);
  bridge.answer('set_crosshair_config', (a: Record<string, unknown>) => a.config);
  const view = render(ui);
  await act(async () => {});
  return { bridge, view };
}

describe('overlay document', () => {
  it('chooses its view from the fragment', () => {
    expect(overlayView('#popup=1')).toBe('popup');
    expect(overlayView('#toast')).toBe('toast');
    expect(overlayView('')).toBe('crosshair');
    expect(overlayView('#crosshair')).toBe('crosshair');
  });

  it('the crosshair view draws only while on and visible', async () => {
    const { bridge, view } = await mount(<CrosshairView />, crosshairState({ enabled: true, visible: false }));
    expect(view.container.querySelector('svg')).toBeNull();
    act(() => bridge.emit('crosshair-state', crosshairState({ enabled: true })));
    expect(view.container.querySelector('svg')).not.toBeNull();
  });

  it('the popup edits the look and closes on Escape', async () => {
    const { bridge } = await mount(<PopupView />, crosshairState({ enabled: true, popupOpen: true, config: cfg({ opacity: 0.55, color: '#12AB34' }) }));
    expect(screen.getByText('55 %')).toBeTruthy();
    expect((screen.getByRole('slider', { name: 'Transparenz' }) as HTMLInputElement).min).toBe('10');
    // a colour outside the list marks the custom swatch
    expect(screen.getByLabelText('Eigene Farbe').parentElement?.className).toContain('selected');
    fireEvent.change(screen.getByLabelText('Eigene Farbe'), { target: { value: '#abcdef' } });
    await act(async () => {});
    expect(bridge.calls('set_crosshair_config').at(-1)?.config).toMatchObject({ color: '#ABCDEF' });
    fireEvent.click(screen.getByRole('switch', { name: 'Fadenkreuz anzeigen' }));
    expect(bridge.calls('set_crosshair_visible')).toEqual([{ visible: false }]);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(bridge.calls('crosshair_popup').at(-1)).toEqual({ open: false, blurred: false });
    fireEvent.click(screen.getByRole('button', { name: /Crosshair Studio öffnen/ }));
    expect(bridge.calls('open_crosshair_studio')).toHaveLength(1);
    expect(screen.getByText('F2')).toBeTruthy();
  });
});
