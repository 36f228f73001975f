// The screensaver's colours, all derived from the live accent colour so that a new accent (or
// Rainbow mode cycling it) flows into a running visual.

export type Rgb = readonly [number, number, number];

export const DEFAULT_ACCENT: Rgb = [45, 212, 191];

export interface ColourSet {
  accent: Rgb;
  backgroundTop: string;
  backgroundBottom: string;
  glow: string;
  barTop: string;
  barBottom: string;
}

/** "#abc", "#aabbcc" or "rgb(r, g, b)" / "rgb(r g b)" as the style engine may report it. */
export function parseCssColour(text: string): Rgb | undefined {
  const value = text.trim().toLowerCase();
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/.exec(value);
  if (short) return channels((i) => parseInt(short[i + 1] + short[i + 1], 16));
  const long = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/.exec(value);
  if (long) return channels((i) => parseInt(long[i + 1], 16));
  const functional = /^rgba?\(\s*(\d+(?:\.\d+)?)[\s,]+(\d+(?:\.\d+)?)[\s,]+(\d+(?:\.\d+)?)/.exec(value);
  if (functional) return channels((i) => Math.min(255, Math.round(Number(functional[i + 1]))));
  return undefined;
}

/** Moves each channel `fraction` of the way to the target and rounds. */
export function mix(colour: Rgb, target: Rgb, fraction: number): Rgb {
  return channels((i) => Math.round(colour[i] + (target[i] - colour[i]) * fraction));
}

function channels(value: (i: 0 | 1 | 2) => number): Rgb {
  return [value(0), value(1), value(2)];
}

export function rgb(colour: Rgb): string {
  return `rgb(${colour[0]}, ${colour[1]}, ${colour[2]})`;
}

export function rgba(colour: Rgb, alpha: number): string {
  return `rgba(${colour[0]}, ${colour[1]}, ${colour[2]}, ${alpha})`;
}

const BLACK: Rgb = [0, 0, 0];

export function colourSet(accent: Rgb): ColourSet {
  return {
    accent,
    backgroundTop: rgb(mix(accent, BLACK, 0.88)),
    backgroundBottom: rgb(mix(accent, BLACK, 0.94)),
    glow: rgba(accent, 0.14),
    barTop: rgba(accent, 0.9),
    barBottom: rgba(accent, 0.15),
  };
}

/** The colour set of the accent variable as the page currently has it. */
export function liveColourSet(root: Element = document.documentElement): ColourSet {
  const text = getComputedStyle(root).getPropertyValue('--jade-400');
  return colourSet(parseCssColour(text) ?? DEFAULT_ACCENT);
}
