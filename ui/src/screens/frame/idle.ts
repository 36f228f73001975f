// The idle watch: any touch, pointer, key or wheel activity resets the last-activity time; a
// check every 5 s reports idleness once the threshold has passed.

import type { Clock } from '../../engine/clock';
import { STORAGE_KEYS, readText, type KeyValueStorage } from '../../engine/storage';
import type { Preferences } from '../../engine/types';

export const IDLE_CHECK_MS = 5000;
const DEFAULT_IDLE_SEC = 120;
const MIN_IDLE_SEC = 5;

export const ACTIVITY_EVENTS = ['pointerdown', 'pointermove', 'keydown', 'wheel', 'touchstart'] as const;

/** The idle time in ms: a positive "jl:debug.idleMs" wins, else the preference (at least 5 s). */
export function idleThresholdMs(prefs: Pick<Preferences, 'visualizerIdleSec'>, storage: KeyValueStorage): number {
  const debug = Number(readText(storage, STORAGE_KEYS.debugIdleMs) ?? '');
  if (Number.isFinite(debug) && debug > 0) return debug;
  const seconds = typeof prefs.visualizerIdleSec === 'number' && Number.isFinite(prefs.visualizerIdleSec)
    ? prefs.visualizerIdleSec
    : DEFAULT_IDLE_SEC;
  return Math.max(MIN_IDLE_SEC, seconds) * 1000;
}

export interface IdleWatchOptions {
  target: EventTarget;
  clock: Clock;
  thresholdMs: number;
  /** Called at the first check past the threshold; the watch then stops. */
  onIdle(): void;
}

/** Starts watching; returns the stop function. */
export function startIdleWatch({ target, clock, thresholdMs, onIdle }: IdleWatchOptions): () => void {
  let lastActivity = clock.now();
  const onActivity = () => {
    lastActivity = clock.now();
  };
  const options = { capture: true, passive: true };
  for (const type of ACTIVITY_EVENTS) target.addEventListener(type, onActivity, options);
  const stop = () => {
    clock.clearInterval(timer);
    for (const type of ACTIVITY_EVENTS) target.removeEventListener(type, onActivity, options);
  };
  const timer = clock.setInterval(() => {
    if (clock.now() - lastActivity <= thresholdMs) return;
    stop();
    onIdle();
  }, IDLE_CHECK_MS);
  return stop;
}
