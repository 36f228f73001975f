import { describe, expect, it } from 'vitest';
import {
  BAR_COUNT,
  RIBBONS,
  auroraEnergy,
  barBins,
  barRect,
  gentleBarTarget,
  glowCentre,
  ribbonShape,
  ringBands,
  ringShape,
  songProgress,
  stepBarLevels,
  visualStyle,
  waveShape,
} from '../../src/screens/screensaver/geometry';

function bytes(length: number, fill: (i: number) => number): Uint8Array {
  return Uint8Array.from({ length }, (_, i) => fill(i));
}

describe('style and progress', () => {
  it.each([
    ['aurora', 'aurora'],
    ['rings', 'rings'],
    ['wave', 'wave'],
    ['bars', 'bars'],
    ['Wave', 'bars'],
    ['lasers', 'bars'],
    [undefined, 'bars'],
  ])('style %s draws %s', (stored, drawn) => {
    expect(visualStyle(stored)).toBe(drawn);
  });

  it.each([
    [30, 120, 0.25],
    [30, 0, 0],
    [30, -5, 0],
    [30, Number.NaN, 0],
    [30, Number.POSITIVE_INFINITY, 0],
  ])('%s s of %s s is progress %s', (time, duration, progress) => {
    expect(songProgress(time, duration)).toBe(progress);
  });

  it('drifts the glow from a quarter to three quarters of the width over the song', () => {
    expect(glowCentre(1000, 800, 0)).toEqual({ x: 250, y: 336 });
    expect(glowCentre(1000, 800, 1)).toEqual({ x: 750, y: 336 });
  });
});

describe('bars', () => {
  it('spreads the bars over the lower 563 bins, every bar reading at least one', () => {
    const ranges = Array.from({ length: BAR_COUNT }, (_, i) => barBins(i, BAR_COUNT));
    expect(ranges[0]).toEqual([0, 1]);
    expect(ranges[BAR_COUNT - 1][1]).toBe(563);
    for (const [start, end] of ranges) expect(end).toBeGreaterThan(start);
    // Contiguous from the first bar that has its own bins on: no bin is skipped.
    for (let i = 1; i < BAR_COUNT; i += 1) expect(ranges[i][0]).toBeLessThanOrEqual(ranges[i - 1][1]);
    // The curve gives the low notes narrow bars and the highs wide ones.
    const width = ([start, end]: [number, number]) => end - start;
    expect(width(ranges[BAR_COUNT - 1])).toBeGreaterThan(3 * width(ranges[5]));
  });

  it('moves 35 percent of the way to the analyser level, never aiming below 0.06', () => {
    const loud = new Float32Array(BAR_COUNT).fill(0.25);
    stepBarLevels(loud, bytes(1024, () => 255), 0, 0, true);
    expect(loud[10]).toBeCloseTo(0.25 + 0.75 * 0.35, 6);

    const silent = new Float32Array(BAR_COUNT).fill(0.25);
    stepBarLevels(silent, bytes(1024, () => 0), 0, 0, true);
    expect(silent[10]).toBeCloseTo(0.25 + (0.06 - 0.25) * 0.35, 6);
  });

  it('reads only its own bins', () => {
    const levels = new Float32Array(BAR_COUNT).fill(0);
    const [start, end] = barBins(40, BAR_COUNT);
    stepBarLevels(levels, bytes(1024, (i) => (i >= start && i < end ? 255 : 0)), 0, 0, true);
    expect(levels[40]).toBeCloseTo(0.35, 6);
    expect(levels[39]).toBeCloseTo(0.06 * 0.35, 6);
    expect(levels[41]).toBeCloseTo(0.06 * 0.35, 6);
  });

  it('eases gently (9 percent a frame) and shrinks to a quarter while paused', () => {
    for (const t of [0, 1234, 98765]) {
      for (const i of [0, 17, 47]) {
        const playing = gentleBarTarget(i, BAR_COUNT, t, 0.3, true);
        expect(playing).toBeGreaterThanOrEqual(0.08);
        expect(playing).toBeLessThanOrEqual(1);
        expect(gentleBarTarget(i, BAR_COUNT, t, 0.3, false)).toBeCloseTo(playing / 4, 10);
      }
    }
    const levels = new Float32Array(BAR_COUNT).fill(0.25);
    stepBarLevels(levels, null, 500, 0.3, true);
    expect(levels[3]).toBeCloseTo(0.25 + (gentleBarTarget(3, BAR_COUNT, 500, 0.3, true) - 0.25) * 0.09, 6);
  });

  it('stands bars on the bottom edge, at least 3 px high, in the middle 64 percent of their slot', () => {
    const flat = barRect(0, 48, 0, 960, 800);
    expect(flat.x).toBeCloseTo(3.6, 10);
    expect(flat.w).toBeCloseTo(12.8, 10);
    expect([flat.y, flat.h]).toEqual([797, 3]);
    const full = barRect(47, 48, 1, 960, 800);
    expect(full.h).toBeCloseTo(336, 6);
    expect(full.y + full.h).toBe(800);
    expect(full.x).toBeCloseTo(47 * 20 + 3.6, 6);
  });
});

describe('aurora', () => {
  it('takes its energy from bins 2 to 511, with a floor of 0.15', () => {
    expect(auroraEnergy(bytes(1024, () => 0), 0, 0)).toBe(0.15);
    expect(auroraEnergy(bytes(1024, (i) => (i >= 2 && i <= 511 ? 255 : 0)), 0, 0)).toBe(1);
    expect(auroraEnergy(bytes(1024, (i) => (i < 2 || i > 511 ? 255 : 0)), 0, 0)).toBe(0.15);
    for (const t of [0, 4000, 77777]) {
      const gentle = auroraEnergy(null, t, 0.5);
      expect(gentle).toBeGreaterThanOrEqual(0.3);
      expect(gentle).toBeLessThanOrEqual(0.8);
    }
  });

  it('traces each ribbon every 6 px across the width around its base line', () => {
    const shape = ribbonShape(RIBBONS[0], 0, 0.5, 1280, 800);
    expect(shape.points).toHaveLength(214);
    expect(shape.points.at(-1)!.x).toBe(1278);
    const amplitude = 800 * 0.17 * (0.6 + 0.8 * 0.5);
    expect(shape.top).toBeCloseTo(400 - amplitude, 6);
    // At t = 0, x = 0 both sines of the first ribbon vanish: the line starts on its centre.
    expect(shape.points[0].y).toBeCloseTo(400, 6);
    for (const { y } of shape.points) expect(Math.abs(y - 400)).toBeLessThanOrEqual(1.35 * amplitude + 1e-9);
  });
});

describe('rings', () => {
  it('splits the analyser into low, mid and high bands', () => {
    const lowOnly = bytes(1024, (i) => (i >= 2 && i <= 23 ? 255 : 0));
    expect(ringBands(lowOnly, 0, 0)).toEqual({ low: 1, mid: 0, high: 0 });
    const highOnly = bytes(1024, (i) => (i >= 130 && i <= 511 ? 255 : 0));
    expect(ringBands(highOnly, 0, 0)).toEqual({ low: 0, mid: 0, high: 1 });
  });

  it('gives the inner rings the low band, the middle ring the mids and the outer rings the highs', () => {
    const bands = { low: 1, mid: 0, high: 0.5 };
    const alpha = (v: number, band: number) => 0.04 + 0.14 * (1 - v) * (0.3 + 0.7 * band);
    const expected = [alpha(0, 1), alpha(0.2, 1), alpha(0.4, 1), alpha(0.6, 0), alpha(0.8, 0.5), alpha(1, 0.5)];
    expected.forEach((value, i) => expect(ringShape(i, 400, bands, 0).alpha).toBeCloseTo(value, 10));
    expect(ringShape(0, 400, bands, 0).lineWidth).toBe(5);
    expect(ringShape(5, 400, bands, 0).lineWidth).toBe(1.5);
  });

  it('breathes around radii from 20 to 90 percent of R, never below 4 px', () => {
    const bands = { low: 0.5, mid: 0.5, high: 0.5 };
    // At t = 0 ring 0 sits exactly on its base radius.
    expect(ringShape(0, 400, bands, 0).radius).toBeCloseTo(80, 10);
    for (const t of [0, 500, 2500]) {
      for (let i = 0; i < 6; i += 1) {
        const v = i / 5;
        const swing = 400 * (0.05 + 0.12 * (1 - v)) * (0.35 + 0.9 * 0.5);
        expect(Math.abs(ringShape(i, 400, bands, t).radius - 400 * (0.2 + 0.7 * v))).toBeLessThanOrEqual(swing + 1e-9);
      }
    }
    expect(ringShape(0, 10, { low: 1, mid: 1, high: 1 }, 1047).radius).toBeGreaterThanOrEqual(4);
  });
});

describe('wave', () => {
  it('maps 201 points onto the 2048 samples, from the first to the last', () => {
    const samples = bytes(2048, () => 128);
    samples[0] = 0;
    samples[1023] = 255;
    samples[2047] = 0;
    const wave = waveShape(samples, 0, 0, 1000, 800);
    expect(wave.points).toHaveLength(201);
    expect(wave.baseline).toBe(624);
    const q = 88;
    expect(wave.points[0]).toEqual({ x: 0, y: 624 - 0.85 * q });
    expect(wave.points[100].y).toBeCloseTo(624 + (127 / 128) * 0.85 * q, 10);
    expect(wave.points[200]).toEqual({ x: 1000, y: 624 - 0.85 * q });
    expect(wave.points[50].y).toBe(624);
  });

  it('moves gently within one amplitude of the baseline without an analyser', () => {
    for (const t of [0, 3333, 50000]) {
      const wave = waveShape(null, t, 0.7, 1280, 800);
      expect(wave.points).toHaveLength(201);
      for (const { y } of wave.points) expect(Math.abs(y - wave.baseline)).toBeLessThanOrEqual(wave.amplitude + 1e-9);
    }
    const still = waveShape(null, 0, 0, 1280, 800);
    expect(still.points[0].y).toBe(still.baseline);
  });
});
