// The play queue's rules as pure functions over the queue and the index of the current entry.
// Each returns the new queue and index; an index of -1 means that no entry is current.

import type { Song } from './types';
import { shuffled } from './shuffle';

export interface QueuePosition {
  queue: readonly Song[];
  currentIndex: number;
}

export type RepeatMode = 'off' | 'all' | 'one';

const REPEAT_CYCLE: Record<RepeatMode, RepeatMode> = { off: 'all', all: 'one', one: 'off' };

export function nextRepeatMode(mode: RepeatMode): RepeatMode {
  return REPEAT_CYCLE[mode];
}

export function currentSong({ queue, currentIndex }: QueuePosition): Song | undefined {
  return currentIndex >= 0 && currentIndex < queue.length ? queue[currentIndex] : undefined;
}

/** Distinct valid indices of the queue, ascending. */
function selection(indices: readonly number[], length: number): number[] {
  const valid = indices.filter((index) => Number.isInteger(index) && index >= 0 && index < length);
  return [...new Set(valid)].sort((a, b) => a - b);
}

/** Inserts the songs right after the current entry (at the front when none is current). */
export function insertAfterCurrent(position: QueuePosition, songs: readonly Song[]): QueuePosition {
  const { queue, currentIndex } = position;
  const at = currentSong(position) ? currentIndex + 1 : 0;
  const index = currentIndex >= at ? currentIndex + songs.length : currentIndex;
  return { queue: [...queue.slice(0, at), ...songs, ...queue.slice(at)], currentIndex: index };
}

/**
 * Removes one entry. Removing the current entry makes the entry that moves into its place
 * current, or leaves none current when it was the last.
 */
export function removeAt(position: QueuePosition, index: number): QueuePosition {
  const { queue, currentIndex } = position;
  if (!Number.isInteger(index) || index < 0 || index >= queue.length) return position;
  const rest = queue.filter((_, i) => i !== index);
  if (index < currentIndex) return { queue: rest, currentIndex: currentIndex - 1 };
  if (index === currentIndex && currentIndex >= rest.length) return { queue: rest, currentIndex: -1 };
  return { queue: rest, currentIndex };
}

/**
 * Removes every entry whose id equals the id of a selected entry. The current song stays current
 * at its first remaining position; when its id went, none is current.
 */
export function removeMany(position: QueuePosition, indices: readonly number[]): QueuePosition {
  const { queue } = position;
  const chosen = selection(indices, queue.length);
  if (chosen.length === 0) return position;
  const ids = new Set(chosen.map((index) => queue[index].id));
  const rest = queue.filter((song) => !ids.has(song.id));
  const current = currentSong(position);
  const currentIndex = current ? rest.findIndex((song) => song.id === current.id) : -1;
  return { queue: rest, currentIndex };
}

/** Moves one entry; the current entry stays current wherever it ends up. */
export function moveItem(position: QueuePosition, from: number, to: number): QueuePosition {
  const { queue, currentIndex } = position;
  const inRange = (i: number) => Number.isInteger(i) && i >= 0 && i < queue.length;
  if (!inRange(from) || !inRange(to) || from === to) return position;
  const moved = [...queue];
  const [entry] = moved.splice(from, 1);
  moved.splice(to, 0, entry);
  let index = currentIndex;
  if (from === currentIndex) index = to;
  else if (from < currentIndex && to >= currentIndex) index = currentIndex - 1;
  else if (from > currentIndex && to <= currentIndex) index = currentIndex + 1;
  return { queue: moved, currentIndex: index };
}

/**
 * Moves the selected entries, in queue order, as one block to the target index. The target counts
 * in the queue before the move, so it is lowered by the selected entries that stood before it.
 */
export function moveGroup(position: QueuePosition, indices: readonly number[], to: number): QueuePosition {
  const { queue, currentIndex } = position;
  const chosen = selection(indices, queue.length);
  if (chosen.length === 0) return position;
  const picked = new Set(chosen);
  const target = Math.min(Math.max(Math.trunc(to) || 0, 0), queue.length);
  const before = chosen.filter((index) => index < target).length;
  // Work on positions, so the current entry is followed exactly even when its id repeats.
  const rest = queue.map((_, i) => i).filter((i) => !picked.has(i));
  const at = Math.min(target - before, rest.length);
  const order = [...rest.slice(0, at), ...chosen, ...rest.slice(at)];
  return {
    queue: order.map((i) => queue[i]),
    currentIndex: currentIndex >= 0 ? order.indexOf(currentIndex) : currentIndex,
  };
}

/**
 * Shuffle mode turned on: the current song first and the rest in random order, or the whole
 * queue shuffled when none is current. The first entry becomes current.
 */
export function shuffleQueue(position: QueuePosition, random: () => number): QueuePosition {
  const { queue, currentIndex } = position;
  if (queue.length === 0) return position;
  const current = currentSong(position);
  const order = current
    ? [current, ...shuffled(queue.filter((_, i) => i !== currentIndex), random)]
    : shuffled(queue, random);
  return { queue: order, currentIndex: 0 };
}
