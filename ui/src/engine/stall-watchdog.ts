// The stall watchdog's decision, as a pure step: every check looks at the output element and the
// watch kept since the current song (or station) started, and says what to do.

import type { Clock, TimerId } from './clock';

export const STALL_CHECK_MS = 2000;
export const STALL_AFTER_PROGRESS_MS = 10000;
export const STALL_BEFORE_PROGRESS_MS = 30000;
export const STALL_RECOVERIES = 3;

export interface StallWatch {
  /** Position seen at the last remembered change, in seconds. */
  position: number;
  /** Time of the last remembered change, in milliseconds. */
  changedAt: number;
  /** The song has played forward at least once. */
  progressed: boolean;
  /** Re-opens made for this song. */
  recoveries: number;
}

export interface OutputSample {
  paused: boolean;
  ended: boolean;
  position: number;
  duration: number;
  /** Time of the last seek in milliseconds (-Infinity when there was none). */
  lastSeekAt: number;
  now: number;
}

/** "reopen": count a recovery and re-open the stream; "give-up": stop trying and pause. */
export type StallAction = 'none' | 'progress' | 'reopen' | 'give-up';

export function newStallWatch(now: number): StallWatch {
  return { position: 0, changedAt: now, progressed: false, recoveries: 0 };
}

export function checkStall(watch: StallWatch, sample: OutputSample): { watch: StallWatch; action: StallAction } {
  const { position, duration, now } = sample;
  const remember = (action: StallAction = 'none') => ({ watch: { ...watch, position, changedAt: now }, action });
  if (sample.paused || sample.ended) return remember();
  if (now - sample.lastSeekAt < STALL_AFTER_PROGRESS_MS) return remember();
  if (position > watch.position) return { watch: { ...watch, position, changedAt: now, progressed: true }, action: 'progress' };
  if (position < watch.position) return remember();
  if (Number.isFinite(duration) && duration > 0 && position > 0 && duration - position < 2) {
    return { watch: { ...watch, changedAt: now }, action: 'none' };
  }
  const limit = watch.progressed ? STALL_AFTER_PROGRESS_MS : STALL_BEFORE_PROGRESS_MS;
  if (now - watch.changedAt < limit) return { watch, action: 'none' };
  if (watch.recoveries >= STALL_RECOVERIES) return { watch, action: 'give-up' };
  return { watch: { ...watch, position, changedAt: now, recoveries: watch.recoveries + 1 }, action: 'reopen' };
}

/**
 * The watchdog's timer: follows one song (or station) at a time by key, samples the output every
 * 2 s and hands each decision other than "none" to the owner.
 */
export class StallWatchdog {
  private key: string | undefined;
  private watch: StallWatch;
  private timer: TimerId | undefined;

  constructor(
    private readonly clock: Clock,
    private readonly sample: () => Omit<OutputSample, 'now'>,
    private readonly onAction: (action: Exclude<StallAction, 'none'>) => void,
  ) {
    this.watch = newStallWatch(clock.now());
  }

  /** Re-arms the watch when the key changed: the recoveries belong to one song or station. */
  follow(key: string | undefined): void {
    if (key === this.key) return;
    this.key = key;
    this.clock.clearInterval(this.timer);
    this.timer = undefined;
    this.watch = newStallWatch(this.clock.now());
    if (key !== undefined) this.timer = this.clock.setInterval(() => this.check(), STALL_CHECK_MS);
  }

  private check(): void {
    const { watch, action } = checkStall(this.watch, { ...this.sample(), now: this.clock.now() });
    this.watch = watch;
    if (action !== 'none') this.onAction(action);
  }
}
