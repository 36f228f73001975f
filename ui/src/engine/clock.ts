// Time as the engine sees it: the current time and timers. Modules take a Clock at construction
// so that a test can run them on a clock of its own.

export type TimerId = ReturnType<typeof globalThis.setTimeout>;

export interface Clock {
  now(): number;
  setTimeout(callback: () => void, ms: number): TimerId;
  clearTimeout(id: TimerId | undefined): void;
  setInterval(callback: () => void, ms: number): TimerId;
  clearInterval(id: TimerId | undefined): void;
}

/** The page's own clock; the globals are looked up on every call, so fake timers apply. */
export const systemClock: Clock = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id),
  setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
  clearInterval: (id) => globalThis.clearInterval(id),
};

/** One pending call on a clock: starting it again replaces the call before. */
export class Timeout {
  private id: TimerId | undefined;

  constructor(private readonly clock: Clock) {}

  start(ms: number, callback: () => void): void {
    this.cancel();
    this.id = this.clock.setTimeout(() => {
      this.id = undefined;
      callback();
    }, ms);
  }

  cancel(): void {
    this.clock.clearTimeout(this.id);
    this.id = undefined;
  }
}
