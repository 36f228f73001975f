import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { usePreferencesOf } from '../../src/hooks/use-preferences';
import { PreferencesStore, themeDeclarations } from '../../src/engine/preferences';
import type { NativeBridge } from '../../src/native';
import { DEFAULT_PREFERENCES } from '../../src/engine/types';
import { advanceHue, hslToHex, themeVariables } from '../../src/theme/colours';
import { rainbowStepper } from '../../src/theme/rainbow';
import { useTheme } from '../../src/theme/use-theme';
import { MemoryStorage } from '../support/fake-net';
import { fakeBridge } from './fake-bridge';

const VIOLET = '#a78bfa';

describe('colours', () => {
  it.each([
    [0, '#ec5151'],
    [60, '#ecec51'],
    [120, '#51ec51'],
    [180, '#51ecec'],
    [240, '#5151ec'],
    [300, '#ec51ec'],
    [360, '#ec5151'],
    [30, '#ec9e51'],
  ])('hue %i at the rainbow saturation and lightness is %s', (hue, hex) => {
    expect(hslToHex(hue, 0.8, 0.62)).toBe(hex);
  });

  it.each([
    [0, 9000, 18, 180],
    [350, 1000, 18, 10],
    [0, 500, 0, 180], // a speed under 1 s counts as 1 s
  ])('hue %i advanced by %i ms at %i s per turn is %i', (hue, ms, speed, expected) => {
    expect(advanceHue(hue, ms, speed)).toBeCloseTo(expected, 9);
  });

  it('gives the accent ladder, glow and Auto DJ steps, the Auto DJ colour following the accent when asked', () => {
    const own = themeVariables({ accentColor: VIOLET, autoDjColor: '#fbbf24', djMatchesAccent: false });
    expect(own).toMatchObject({
      '--jade-400': VIOLET,
      '--jade-glow': 'rgba(167, 139, 250, 0.35)',
      '--ember-400': '#fbbf24',
      '--ember-500': '#d5a21f',
    });
    expect(own['--glow-shadow']).toMatch(/^0 0 0 1px rgba\(167, 139, 250, 0\.4\), 0 8px 30px -8px rgba\(/);
    const matched = themeVariables({ accentColor: VIOLET, autoDjColor: '#fbbf24', djMatchesAccent: true });
    expect(matched['--ember-400']).toBe(VIOLET);
  });
});

describe('rainbow stepper', () => {
  it('returns to red after one cycle, repainting at most every 80 ms and telling the guest page each second', () => {
    const paints: string[] = [];
    const sends: string[] = [];
    const step = rainbowStepper({
      speedSec: 18,
      dj: '#fbbf24',
      paint: (variables) => paints.push(variables['--jade-400']),
      send: (text) => sends.push(text),
    });
    for (let now = 0; now <= 18000; now += 20) step(now);
    expect(paints).toHaveLength(18000 / 80 + 1);
    expect(paints[0]).toBe('#ec5151');
    expect(paints.at(-1)).toBe('#ec5151');
    expect(new Set(paints).size).toBeGreaterThan(100);
    expect(sends).toHaveLength(19);
    // Half way round the accent is cyan; the Auto DJ colour never cycles.
    expect(sends[9]).toMatch(/^--jade-300:#[0-9a-f]{6};--jade-400:#5[0-9a-f]ec[e-f][0-9a-f];/);
    expect(sends.every((text) => text.includes('--ember-400:#fbbf24;'))).toBe(true);
  });
});

describe('useTheme', () => {
  afterEach(cleanup);

  function Themed({ store, bridge }: { store: PreferencesStore; bridge: NativeBridge }) {
    useTheme(usePreferencesOf(store), bridge);
    return null;
  }

  it('recolours the page and sends one theme text per colour change; Rainbow off restores the accent', async () => {
    const store = new PreferencesStore(new MemoryStorage());
    const { bridge, calls } = fakeBridge();
    const root = document.documentElement;
    render(<Themed store={store} bridge={bridge} />);
    const themeTexts = () => calls.filter(([command]) => command === 'set_theme').map(([, args]) => args?.vars);
    expect(themeTexts()).toEqual([themeDeclarations(DEFAULT_PREFERENCES)]);

    act(() => void store.update('accentColor', VIOLET));
    expect(root.style.getPropertyValue('--jade-400')).toBe(VIOLET);
    expect(themeTexts()).toHaveLength(2);
    expect(themeTexts()[1]).toContain(`--jade-400:${VIOLET};`);

    act(() => void store.update('rainbowMode', true));
    await act(() => new Promise((resolve) => setTimeout(resolve, 120)));
    expect(root.style.getPropertyValue('--jade-400')).not.toBe(VIOLET);
    act(() => void store.update('rainbowMode', false));
    expect(root.style.getPropertyValue('--jade-400')).toBe(VIOLET);
    expect(themeTexts().at(-1)).toBe(themeDeclarations(store.read()));
  });

  it('sends nothing outside the shell', () => {
    const { bridge, calls } = fakeBridge();
    render(<Themed store={new PreferencesStore(new MemoryStorage())} bridge={{ ...bridge, isNative: () => false }} />);
    expect(calls).toEqual([]);
  });
});
