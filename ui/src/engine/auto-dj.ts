// Auto DJ: endless play from the starred songs once the queue runs out.

import type { Preferences, Song } from './types';

/**
 * Auto DJ continues when the player's latch is on, the operator has it switched on (read at that
 * moment) and there is something to pick from.
 */
export function autoDjMayContinue(latch: boolean, prefs: Preferences, pool: readonly Song[]): boolean {
  return latch && prefs.autoDj === true && pool.length > 0;
}

/** Any pool song, uniformly at random. */
export function pickFromPool(pool: readonly Song[], random: () => number): Song | undefined {
  if (pool.length === 0) return undefined;
  return pool[Math.min(pool.length - 1, Math.floor(random() * pool.length))];
}

/** A pool song whose id is not in the queue; any pool song when all of them are queued. */
export function pickAutoDj(pool: readonly Song[], queue: readonly Song[], random: () => number): Song | undefined {
  const queued = new Set(queue.map((song) => song.id));
  const fresh = pool.filter((song) => !queued.has(song.id));
  return pickFromPool(fresh.length > 0 ? fresh : pool, random);
}
