import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, render, renderHook } from '@testing-library/react';
import { installFakeBridge } from '../test/fakeBridge';
import { CrosshairGraphic } from './CrosshairGraphic';
import { shapePreviewConfig, type CrosshairConfig } from './model';
import { cfg, crosshairState } from '../test/crosshairFixture';
import { useCrosshairState } from './useCrosshairState';

function draw(config: CrosshairConfig) {
  const { container } = render(<CrosshairGraphic config={config} />);
  const svg = container.querySelector('svg')!;
  const parts = (name: string) => Array.from(svg.querySelectorAll(`[data-part="${name}"]`));
  const shift = svg.querySelector('g')!.getAttribute('transform');
  return { svg, parts, shift };
}

describe('CrosshairGraphic', () => {
  it('draws each shape from its parts', () => {
    const t = draw(cfg({ shape: 't', outline: false }));
    expect(t.parts('arm')).toHaveLength(3);
    // no top arm: no rectangle reaches above the centre
    expect(t.parts('arm').every((r) => Number(r.getAttribute('y')) >= -1)).toBe(true);

    const cd = draw(cfg({ shape: 'circleDot', circleRadius: 12, gap: 5, size: 3, outline: false }));
    const widths = cd.parts('arm').map((r) => [r.getAttribute('width'), r.getAttribute('height')]);
    expect(widths).toEqual([
      ['24', '2'],
      ['2', '24'],
    ]);
    expect(cd.parts('dot')).toHaveLength(0);
    expect(cd.parts('ring')).toHaveLength(1);

    const outlined = draw(cfg({ shape: 'crossOutline', outline: false }));
    expect(outlined.svg.querySelector('[data-part="outline"]')).not.toBeNull();
    expect(draw(cfg({ outline: false })).svg.querySelector('[data-part="outline"]')).toBeNull();
  });

  it('shifts by half a pixel for odd line widths, by the dot size for the dot', () => {
    expect(draw(cfg({ thickness: 3 })).shift).toBe('translate(0.5 0.5)');
    expect(draw(cfg({ thickness: 2 })).shift).toBeNull();
    expect(draw(cfg({ shape: 'dot', thickness: 3, dotSize: 4 })).shift).toBeNull();
    expect(draw(cfg({ shape: 'dot', thickness: 2, dotSize: 5 })).shift).toBe('translate(0.5 0.5)');
  });

  it('shape previews at scale 0.7', () => {
    const p = shapePreviewConfig(cfg({ opacity: 0.3, shadow: true, color: '#FF0000' }), 'cross', 0.7);
    expect([p.size, p.gap, p.dotSize, p.circleRadius, p.opacity, p.shadow, p.color]).toEqual([5, 1, 4, 8, 1, false, '#FF0000']);
    expect(shapePreviewConfig(cfg(), 'circleDot', 0.7).circleRadius).toBe(9);
  });
});

describe('useCrosshairState', () => {
  afterEach(() => vi.useRealTimers());

  it('sends the first change at once, then at most one per 33 ms with the latest look', async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge();
    bridge.answer('get_crosshair_state', crosshairState());
    bridge.answer('set_crosshair_config', (a: Record<string, unknown>) => a.config);
    const { result } = renderHook(() => useCrosshairState());
    await act(async () => {});
    act(() => result.current.updateConfig({ size: 7 }));
    await act(async () => vi.advanceTimersByTime(0));
    expect(bridge.calls('set_crosshair_config')).toHaveLength(1);
    act(() => result.current.updateConfig({ size: 8 }));
    act(() => result.current.updateConfig({ size: 9 }));
    expect(result.current.state?.config.size).toBe(9);
    await act(async () => vi.advanceTimersByTime(20));
    expect(bridge.calls('set_crosshair_config')).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(20));
    const sent = bridge.calls('set_crosshair_config');
    expect(sent).toHaveLength(2);
    expect((sent[1].config as CrosshairConfig).size).toBe(9);
  });

  it('an event while a change waits keeps the local look, a failed send keeps it too', async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge();
    bridge.answer('get_crosshair_state', crosshairState());
    bridge.fail('set_crosshair_config', 'kaputt');
    const { result } = renderHook(() => useCrosshairState());
    await act(async () => {});
    act(() => result.current.updateConfig({ color: '#FF0000' }));
    act(() => bridge.emit('crosshair-state', crosshairState({ enabled: true })));
    expect(result.current.state?.enabled).toBe(true);
    expect(result.current.state?.config.color).toBe('#FF0000');
    await act(async () => vi.advanceTimersByTime(50));
    expect(result.current.error).toBe('kaputt');
    act(() => bridge.emit('crosshair-state', crosshairState()));
    expect(result.current.state?.config.color).toBe('#FF0000');
  });
});
