// Paints one screensaver frame on a 2D canvas from the shapes in geometry.ts.

import { rgba, type ColourSet } from './colours';
import {
  BAR_COUNT,
  BAR_START_LEVEL,
  RIBBONS,
  RING_COUNT,
  auroraEnergy,
  barRect,
  glowCentre,
  ribbonShape,
  ringBands,
  ringShape,
  stepBarLevels,
  waveShape,
  type Rect,
  type StyleId,
} from './geometry';

export interface FrameInput {
  style: StyleId;
  colours: ColourSet;
  width: number;
  height: number;
  /** Frame time in milliseconds. */
  t: number;
  progress: number;
  playing: boolean;
  /** Analyser buffers, filled for this frame; null for the gentle motion. */
  freq: Uint8Array | null;
  timeData: Uint8Array | null;
  /** Area kept clear of the animation (the lyrics block), or null. */
  scrim: Rect | null;
}

/** Per-visual state that carries from frame to frame. */
export interface VisualState {
  barLevels: Float32Array;
}

export function newVisualState(): VisualState {
  return { barLevels: new Float32Array(BAR_COUNT).fill(BAR_START_LEVEL) };
}

export function drawFrame(ctx: CanvasRenderingContext2D, state: VisualState, input: FrameInput): void {
  ctx.save();
  ctx.globalCompositeOperation = 'source-over';
  drawBackground(ctx, input);
  if (input.style === 'aurora') drawAurora(ctx, input);
  else if (input.style === 'rings') drawRings(ctx, input);
  else if (input.style === 'wave') drawWave(ctx, input);
  else drawBars(ctx, state, input);
  ctx.restore();
  if (input.scrim) {
    const { x, y, w, h } = input.scrim;
    ctx.save();
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.clip();
    drawBackground(ctx, input);
    ctx.restore();
  }
}

function drawBackground(ctx: CanvasRenderingContext2D, { colours, width, height, progress }: FrameInput): void {
  const fill = ctx.createLinearGradient(0, 0, 0, height);
  fill.addColorStop(0, colours.backgroundTop);
  fill.addColorStop(1, colours.backgroundBottom);
  ctx.fillStyle = fill;
  ctx.fillRect(0, 0, width, height);
  const centre = glowCentre(width, height, progress);
  const glow = ctx.createRadialGradient(centre.x, centre.y, 10, centre.x, centre.y, Math.max(11, 0.6 * height));
  glow.addColorStop(0, colours.glow);
  glow.addColorStop(1, rgba(colours.accent, 0));
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, width, height);
}

function drawBars(ctx: CanvasRenderingContext2D, state: VisualState, input: FrameInput): void {
  const { colours, width, height, t, progress, playing, freq } = input;
  const levels = state.barLevels;
  stepBarLevels(levels, freq, t, progress, playing);
  for (let i = 0; i < levels.length; i += 1) {
    const bar = barRect(i, levels.length, levels[i], width, height);
    const fill = ctx.createLinearGradient(0, bar.y, 0, height);
    fill.addColorStop(0, colours.barTop);
    fill.addColorStop(1, colours.barBottom);
    ctx.fillStyle = fill;
    ctx.beginPath();
    ctx.roundRect(bar.x, bar.y, bar.w, bar.h, 4);
    ctx.fill();
  }
}

function drawAurora(ctx: CanvasRenderingContext2D, input: FrameInput): void {
  const { colours, width, height, t, progress, freq } = input;
  const energy = auroraEnergy(freq, t, progress);
  ctx.globalCompositeOperation = 'lighter';
  for (const ribbon of RIBBONS) {
    const shape = ribbonShape(ribbon, t, energy, width, height);
    ctx.beginPath();
    ctx.moveTo(0, height);
    for (const point of shape.points) ctx.lineTo(point.x, point.y);
    ctx.lineTo(width, height);
    ctx.closePath();
    const fill = ctx.createLinearGradient(0, shape.top, 0, height);
    fill.addColorStop(0, rgba(colours.accent, ribbon.opacity));
    fill.addColorStop(1, rgba(colours.accent, 0));
    ctx.fillStyle = fill;
    ctx.fill();
  }
}

function drawRings(ctx: CanvasRenderingContext2D, input: FrameInput): void {
  const { colours, width, height, t, progress, freq } = input;
  const bands = ringBands(freq, t, progress);
  const r = Math.min(width, height) / 2;
  for (let i = 0; i < RING_COUNT; i += 1) {
    const ring = ringShape(i, r, bands, t);
    ctx.beginPath();
    ctx.arc(width / 2, height / 2, ring.radius, 0, Math.PI * 2);
    ctx.strokeStyle = rgba(colours.accent, ring.alpha);
    ctx.lineWidth = ring.lineWidth;
    ctx.stroke();
  }
}

function drawWave(ctx: CanvasRenderingContext2D, input: FrameInput): void {
  const { colours, width, height, t, progress, timeData } = input;
  const wave = waveShape(timeData, t, progress, width, height);
  ctx.beginPath();
  wave.points.forEach((point, index) => (index === 0 ? ctx.moveTo(point.x, point.y) : ctx.lineTo(point.x, point.y)));
  ctx.save();
  ctx.strokeStyle = colours.barTop;
  ctx.lineWidth = 2.5;
  ctx.lineJoin = 'round';
  ctx.shadowColor = rgba(colours.accent, 0.55);
  ctx.shadowBlur = 16;
  ctx.stroke();
  ctx.restore();
  ctx.lineTo(width, height);
  ctx.lineTo(0, height);
  ctx.closePath();
  const fill = ctx.createLinearGradient(0, wave.baseline - wave.amplitude, 0, height);
  fill.addColorStop(0, rgba(colours.accent, 0.12));
  fill.addColorStop(1, rgba(colours.accent, 0));
  ctx.fillStyle = fill;
  ctx.fill();
}
