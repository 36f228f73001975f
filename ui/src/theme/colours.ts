// The accent variables of the page: computed from the operator's colours (or from a hue while
// Rainbow mode cycles) and written onto the document root, where every highlight reads them.

import {
  autoDjColour,
  colourLadder,
  darkenColour,
  glowText,
  rgbaText,
  themeDeclarations,
} from '../engine/preferences';
import type { Preferences } from '../engine/types';

export type ColourPrefs = Pick<Preferences, 'accentColor' | 'autoDjColor' | 'djMatchesAccent'>;

/** CSS custom property name → value. */
export type Variables = Record<string, string>;

/** The accent steps, its glow and glow shadow, for one accent colour. */
export function accentVariables(accent: string): Variables {
  const ladder = colourLadder(accent);
  return {
    '--jade-300': ladder[300],
    '--jade-400': ladder[400],
    '--jade-500': ladder[500],
    '--jade-600': ladder[600],
    '--jade-700': ladder[700],
    '--jade-900': ladder[900],
    '--jade-glow': rgbaText(accent, 0.35),
    '--glow-shadow': glowText(accent),
  };
}

/** Every colour variable the operator's choice sets: the accent and the Auto DJ colour. */
export function themeVariables(prefs: ColourPrefs): Variables {
  const dj = autoDjColour(prefs);
  return { ...accentVariables(prefs.accentColor), '--ember-400': dj, '--ember-500': darkenColour(dj, 0.15) };
}

export function applyVariables(root: HTMLElement, variables: Variables): void {
  for (const [name, value] of Object.entries(variables)) root.style.setProperty(name, value);
}

/** The guest page's theme text while Rainbow mode shows `hue`: the Auto DJ colour stays `dj`. */
export function rainbowDeclarations(hue: number, dj: string): string {
  return themeDeclarations({ accentColor: hueColour(hue), autoDjColor: dj, djMatchesAccent: false });
}

// ---- Rainbow mode ----

export const RAINBOW_SATURATION = 0.8;
export const RAINBOW_LIGHTNESS = 0.62;

/** The hue after `elapsedMs`, when a full turn of the wheel takes `speedSec` seconds (at least 1). */
export function advanceHue(hue: number, elapsedMs: number, speedSec: number): number {
  const cycleMs = Math.max(1, Number.isFinite(speedSec) ? speedSec : 1) * 1000;
  return (((hue + (elapsedMs / cycleMs) * 360) % 360) + 360) % 360;
}

/** HSL (hue in degrees, saturation and lightness 0 … 1) as #rrggbb. */
export function hslToHex(hue: number, saturation: number, lightness: number): string {
  const c = (1 - Math.abs(2 * lightness - 1)) * saturation;
  const h = (((hue % 360) + 360) % 360) / 60;
  const x = c * (1 - Math.abs((h % 2) - 1));
  const m = lightness - c / 2;
  const sector = Math.floor(h);
  const [r, g, b] =
    sector === 0 ? [c, x, 0] :
    sector === 1 ? [x, c, 0] :
    sector === 2 ? [0, c, x] :
    sector === 3 ? [0, x, c] :
    sector === 4 ? [x, 0, c] :
    [c, 0, x];
  return '#' + [r, g, b].map((v) => Math.round((v + m) * 255).toString(16).padStart(2, '0')).join('');
}

/** The Rainbow accent for a hue. */
export function hueColour(hue: number): string {
  return hslToHex(hue, RAINBOW_SATURATION, RAINBOW_LIGHTNESS);
}
