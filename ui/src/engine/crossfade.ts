// Fades between songs: the fade length from the operator's settings, and a volume ramp that
// moves the output volume toward a target in 40 ms steps.

import type { Clock, TimerId } from './clock';
import { effectiveCrossfadeSec } from './preferences';
import type { Preferences } from './types';

export const FADE_STEP_MS = 40;

/** Fade length in milliseconds: the whole seconds of the setting, 1 … 10, or 0 when fading is off. */
export function fadeLengthMs(prefs: Preferences): number {
  return prefs.crossfade === true ? effectiveCrossfadeSec(prefs.crossfadeSec) * 1000 : 0;
}

export interface VolumeControl {
  volume: number;
}

/** One volume ramp at a time on an output; starting a ramp cancels the one before. */
export class VolumeRamp {
  private timer: TimerId | undefined;

  constructor(
    private readonly output: VolumeControl,
    private readonly clock: Clock,
  ) {}

  get running(): boolean {
    return this.timer !== undefined;
  }

  start(target: number, lengthMs: number): void {
    this.cancel();
    const from = this.output.volume;
    if (lengthMs <= 0 || from === target) return;
    const startedAt = this.clock.now();
    this.timer = this.clock.setInterval(() => {
      const progress = Math.min(1, (this.clock.now() - startedAt) / lengthMs);
      this.output.volume = progress >= 1 ? target : from + (target - from) * progress;
      if (progress >= 1) this.cancel();
    }, FADE_STEP_MS);
  }

  cancel(): void {
    this.clock.clearInterval(this.timer);
    this.timer = undefined;
  }
}
