// Small rules of the now-playing bar's controls.

/**
 * The left margin that centres the lyrics pill in the gap between the Next button's right edge
 * and the star button's left edge. `pillLeft` is where the pill starts without any margin.
 */
export function pillMargin(nextRight: number, starLeft: number, pillLeft: number, pillWidth: number): number {
  const gapMiddle = (nextRight + starLeft) / 2;
  return Math.max(0, Math.round(gapMiddle - (pillLeft + pillWidth / 2)));
}

export type VolumeLevel = 'muted' | 'low' | 'high';

export function volumeLevel(muted: boolean, volume: number): VolumeLevel {
  if (muted || volume <= 0) return 'muted';
  return volume < 0.5 ? 'low' : 'high';
}
