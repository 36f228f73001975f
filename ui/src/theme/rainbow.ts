// Rainbow mode: the accent walks round the hue wheel, repainted at most every 80 ms and handed to
// the guest page once a second.

import { accentVariables, hueColour, advanceHue, rainbowDeclarations, type Variables } from './colours';

export const RAINBOW_PAINT_MS = 80;
export const RAINBOW_SEND_MS = 1000;

export interface RainbowOptions {
  speedSec: number;
  /** The Auto DJ colour in force when Rainbow mode started; it does not cycle. */
  dj: string;
  paint(variables: Variables): void;
  send(declarations: string): void;
}

/**
 * Returns the function to call on every display frame with the frame's time (ms). The hue starts
 * at 0 and advances by the time since the previous frame.
 */
export function rainbowStepper({ speedSec, dj, paint, send }: RainbowOptions): (now: number) => number {
  let hue = 0;
  let previous: number | undefined;
  let painted = -Infinity;
  let sent = -Infinity;
  return (now) => {
    if (previous !== undefined) hue = advanceHue(hue, now - previous, speedSec);
    previous = now;
    if (now - painted >= RAINBOW_PAINT_MS) {
      painted = now;
      paint(accentVariables(hueColour(hue)));
    }
    if (now - sent >= RAINBOW_SEND_MS) {
      sent = now;
      send(rainbowDeclarations(hue, dj));
    }
    return hue;
  };
}
