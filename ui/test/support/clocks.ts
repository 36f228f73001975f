// Clocks for the engine objects in component tests.

import { systemClock, type Clock, type TimerId } from '../../src/engine/clock';

/** A clock whose time moves only when told, or when a timer is set (it then fires at once). */
export function manualClock(start = 0): Clock & { time: number } {
  const clock = {
    time: start,
    now: () => clock.time,
    setTimeout(callback: () => void, ms: number): TimerId {
      clock.time += Math.max(0, ms);
      queueMicrotask(callback);
      return 0 as unknown as TimerId;
    },
    clearTimeout: () => undefined,
    setInterval: () => 0 as unknown as TimerId,
    clearInterval: () => undefined,
  };
  return clock;
}

/** A clock that stands still until the test moves it; its timers are the real ones. */
export function steppedClock(start = 1_000_000): Clock & { advance(ms: number): void } {
  let now = start;
  return { ...systemClock, now: () => now, advance: (ms) => void (now += ms) };
}
