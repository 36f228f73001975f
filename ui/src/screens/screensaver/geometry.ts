// The shapes of the four screensaver visuals as plain numbers, so drawing stays a thin layer over
// them. Every function takes the frame time `t` (ms), the song progress (0 … 1) and, for the
// music-reactive motion, the analyser's byte buffers.

export type StyleId = 'bars' | 'aurora' | 'rings' | 'wave';

/** The style to draw for a stored value: anything unknown draws bars. */
export function visualStyle(value: unknown): StyleId {
  return value === 'aurora' || value === 'rings' || value === 'wave' ? value : 'bars';
}

/** Song progress: current time over duration, 0 while the duration is not positive. */
export function songProgress(currentTime: number, duration: number): number {
  if (!(duration > 0) || !Number.isFinite(duration) || !Number.isFinite(currentTime)) return 0;
  return Math.min(1, Math.max(0, currentTime / duration));
}

/** Centre of the background glow, drifting from left to right over the song. */
export function glowCentre(width: number, height: number, progress: number): { x: number; y: number } {
  return { x: width * (0.25 + 0.5 * progress), y: 0.42 * height };
}

function mean(bytes: ArrayLike<number>, from: number, toInclusive: number): number {
  const end = Math.min(toInclusive, bytes.length - 1);
  if (end < from) return 0;
  let sum = 0;
  for (let i = from; i <= end; i += 1) sum += bytes[i];
  return sum / (end - from + 1);
}

// ---- bars ----

export const BAR_COUNT = 48;
export const BAR_START_LEVEL = 0.25;
/** The share of the frequency bins the bars spread over (the top of the spectrum stays unused). */
const BAR_BINS = 1024 * 0.55;
const BAR_REACTIVE_EASE = 0.35;
const BAR_GENTLE_EASE = 0.09;

/** Bins [start, end) of bar i of n, spaced on a power curve so the low notes get more bars. */
export function barBins(i: number, n: number): [number, number] {
  const start = Math.floor((i / n) ** 1.8 * BAR_BINS);
  const end = Math.max(start + 1, Math.floor(((i + 1) / n) ** 1.8 * BAR_BINS));
  return [start, end];
}

export function reactiveBarTarget(freq: ArrayLike<number>, i: number, n: number): number {
  const [start, end] = barBins(i, n);
  return Math.max(0.06, mean(freq, start, end - 1) / 255);
}

export function gentleBarTarget(i: number, n: number, t: number, progress: number, playing: boolean): number {
  const f = i / n;
  const v =
    Math.sin(9 * f + 0.0021 * t) * 0.45 +
    Math.sin(17 * f - 0.0013 * t + 6.2 * progress) * 0.3 +
    Math.sin(3 * f + 0.0007 * t) * 0.25;
  return Math.max(0.08, (v + 1) / 2) * (playing ? 1 : 0.25);
}

/**
 * Moves every level towards its target for one frame: 35 percent of the way with the analyser,
 * 9 percent with the gentle motion. `freq` null means gentle.
 */
export function stepBarLevels(
  levels: Float32Array,
  freq: ArrayLike<number> | null,
  t: number,
  progress: number,
  playing: boolean,
): void {
  const n = levels.length;
  for (let i = 0; i < n; i += 1) {
    const target = freq ? reactiveBarTarget(freq, i, n) : gentleBarTarget(i, n, t, progress, playing);
    const ease = freq ? BAR_REACTIVE_EASE : BAR_GENTLE_EASE;
    levels[i] += (target - levels[i]) * ease;
  }
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Bar i of n standing on the bottom edge, 64 percent of its slot wide. */
export function barRect(i: number, n: number, level: number, width: number, height: number): Rect {
  const slot = width / n;
  const h = Math.max(3, level * 0.42 * height);
  return { x: i * slot + slot * 0.18, y: height - h, w: slot * 0.64, h };
}

// ---- aurora ----

export interface Ribbon {
  speed: number;
  wave: number;
  base: number;
  amplitude: number;
  opacity: number;
  phase: number;
}

export const RIBBONS: readonly Ribbon[] = [
  { speed: 0.00012, wave: 0.0016, base: 0.5, amplitude: 0.17, opacity: 0.16, phase: 0 },
  { speed: -0.00009, wave: 0.0023, base: 0.54, amplitude: 0.12, opacity: 0.12, phase: 2.1 },
  { speed: 0.00015, wave: 0.0011, base: 0.46, amplitude: 0.2, opacity: 0.1, phase: 4.2 },
  { speed: -0.00006, wave: 0.0032, base: 0.58, amplitude: 0.09, opacity: 0.08, phase: 1.1 },
];

export function auroraEnergy(freq: ArrayLike<number> | null, t: number, progress: number): number {
  if (freq) return Math.max(0.15, mean(freq, 2, 511) / 255);
  return 0.55 + 0.25 * Math.sin(0.0004 * t + 3 * progress);
}

export interface RibbonShape {
  /** The wavy top edge, left to right, every 6 px. */
  points: Array<{ x: number; y: number }>;
  /** Where the fill gradient starts (full ribbon opacity). */
  top: number;
}

export function ribbonShape(ribbon: Ribbon, t: number, energy: number, width: number, height: number): RibbonShape {
  const a = height * ribbon.amplitude * (0.6 + 0.8 * energy);
  const y0 = height * ribbon.base + Math.sin(0.00008 * t + ribbon.phase) * 0.03 * height;
  const points: Array<{ x: number; y: number }> = [];
  for (let x = 0; x <= width; x += 6) {
    const y =
      y0 +
      Math.sin(x * ribbon.wave + t * ribbon.speed + ribbon.phase) * a +
      Math.sin(2.7 * x * ribbon.wave - 1.4 * t * ribbon.speed) * 0.35 * a;
    points.push({ x, y });
  }
  return { points, top: y0 - a };
}

// ---- rings ----

export const RING_COUNT = 6;

export interface Bands {
  low: number;
  mid: number;
  high: number;
}

export function ringBands(freq: ArrayLike<number> | null, t: number, progress: number): Bands {
  if (freq) {
    return { low: mean(freq, 2, 23) / 255, mid: mean(freq, 24, 129) / 255, high: mean(freq, 130, 511) / 255 };
  }
  return {
    low: 0.5 + 0.5 * Math.sin(0.0012 * t + 4 * progress),
    mid: 0.5 + 0.5 * Math.sin(0.0008 * t + 1.7 + 4 * progress),
    high: 0.5 + 0.5 * Math.sin(0.0016 * t + 3.1 + 4 * progress),
  };
}

export interface RingShape {
  radius: number;
  alpha: number;
  lineWidth: number;
}

/** Ring i (0 inner … 5 outer) around a centre with R = half the smaller screen side. */
export function ringShape(i: number, r: number, bands: Bands, t: number): RingShape {
  const v = i / (RING_COUNT - 1);
  const band = v < 0.45 ? bands.low : v < 0.75 ? bands.mid : bands.high;
  const radius = Math.max(
    4,
    r * (0.2 + 0.7 * v) + r * (0.05 + 0.12 * (1 - v)) * (0.35 + 0.9 * band) * Math.sin(0.0015 * t + 0.9 * i),
  );
  return {
    radius,
    alpha: 0.04 + 0.14 * (1 - v) * (0.3 + 0.7 * band),
    lineWidth: 1.5 + 3.5 * (1 - v),
  };
}

// ---- wave ----

export const WAVE_STEPS = 200;

export interface WaveShape {
  points: Array<{ x: number; y: number }>;
  baseline: number;
  amplitude: number;
}

/** 201 points across the width: the analyser's waveform, or a sum of slow sines. */
export function waveShape(
  timeData: ArrayLike<number> | null,
  t: number,
  progress: number,
  width: number,
  height: number,
): WaveShape {
  const baseline = 0.78 * height;
  const q = 0.11 * height;
  const points: Array<{ x: number; y: number }> = [];
  for (let s = 0; s <= WAVE_STEPS; s += 1) {
    const u = s / WAVE_STEPS;
    let y: number;
    if (timeData) {
      const last = timeData.length - 1;
      const value = (timeData[Math.min(last, Math.floor(u * last))] - 128) / 128;
      y = baseline + value * 0.85 * q;
    } else {
      const v =
        Math.sin(12 * u + 0.0025 * t) * 0.5 +
        Math.sin(21 * u - 0.0017 * t + 5 * progress) * 0.3 +
        Math.sin(5 * u + 0.0011 * t) * 0.2;
      y = baseline + v * q;
    }
    points.push({ x: u * width, y });
  }
  return { points, baseline, amplitude: q };
}
