// Failed songs as a pure machine. A song that fails while others play is skipped. Failures in a
// row mean the music source is down: the player then holds (paused, nothing dropped: the songs
// skipped in the streak go back into the queue) and retries the current song with a growing delay
// until it sounds.

import type { Song } from './types';

export const FAILURES_BEFORE_HOLD = 3;
export const RETRY_FIRST_MS = 2000;
export const RETRY_MAX_MS = 60000;

export interface FailureStreak {
  /** Failures since a song last sounded. */
  count: number;
  /** The songs skipped for those failures, oldest first. */
  skipped: readonly Song[];
  /** The source counts as unreachable: nothing advances, the current song is retried. */
  holding: boolean;
  /** Retries made while holding. */
  retries: number;
}

export const NO_FAILURES: FailureStreak = Object.freeze({ count: 0, skipped: [], holding: false, retries: 0 });

/** skip: advance past the song. hold: the source is down; put `restore` back and retry later. */
export type FailureAction =
  | { kind: 'skip' }
  | { kind: 'hold'; restore: readonly Song[]; retryInMs: number }
  | { kind: 'retry'; retryInMs: number };

/** The delay before retry number `retry` (0 for the first): 2 s doubling up to 60 s. */
export function retryDelayMs(retry: number): number {
  return Math.min(RETRY_MAX_MS, RETRY_FIRST_MS * 2 ** Math.min(retry, 16));
}

export function songFailed(streak: FailureStreak, song: Song): { streak: FailureStreak; action: FailureAction } {
  if (streak.holding) {
    return { streak: { ...streak, retries: streak.retries + 1 }, action: { kind: 'retry', retryInMs: retryDelayMs(streak.retries + 1) } };
  }
  const count = streak.count + 1;
  if (count < FAILURES_BEFORE_HOLD) {
    return { streak: { ...streak, count, skipped: [...streak.skipped, song] }, action: { kind: 'skip' } };
  }
  return {
    streak: { count, skipped: [], holding: true, retries: 0 },
    action: { kind: 'hold', restore: streak.skipped, retryInMs: retryDelayMs(0) },
  };
}

/**
 * Playback stopped at the end of the queue before any song sounded again: the songs skipped in
 * the streak have no verdict yet, so they go back into the queue.
 */
export function queueRanOut(streak: FailureStreak): { streak: FailureStreak; restore: readonly Song[] } {
  return { streak: { ...streak, skipped: [] }, restore: streak.skipped };
}

/** A song sounded: the source answers, and the songs that failed before it failed on their own. */
export function songSounded(): FailureStreak {
  return NO_FAILURES;
}

/**
 * A person chose what to play while the player held: that choice is tried at once. The streak
 * stays one short of the limit, so a source still down holds again at the next failure.
 */
export function personChose(streak: FailureStreak): FailureStreak {
  if (!streak.holding) return streak;
  return { count: FAILURES_BEFORE_HOLD - 1, skipped: [], holding: false, retries: 0 };
}
