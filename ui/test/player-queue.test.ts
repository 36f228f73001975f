import { describe, expect, it } from 'vitest';
import { pickAutoDj, autoDjMayContinue } from '../src/engine/auto-dj';
import {
  insertAfterCurrent,
  moveGroup,
  moveItem,
  nextRepeatMode,
  removeAt,
  removeMany,
  shuffleQueue,
  type QueuePosition,
} from '../src/engine/player-queue';
import { DEFAULT_PREFERENCES, type Song } from '../src/engine/types';

// A queue is written as letters, one song id each, with the current entry in brackets: "a[b]c".
function queue(text: string): QueuePosition {
  const ids = text.replace(/[[\]]/g, '').split('');
  const marked = text.indexOf('[');
  return { queue: ids.map(song), currentIndex: marked };
}

function text({ queue: songs, currentIndex }: QueuePosition): string {
  return songs.map((s, i) => (i === currentIndex ? `[${s.id}]` : s.id)).join('');
}

function song(id: string): Song {
  return { id, title: `Title ${id}`, artist: 'Artist', album: 'Album' };
}

describe('removeAt', () => {
  it.each([
    ['before the current entry shifts the index down', 'ab[c]d', 0, 'b[c]d'],
    ['after the current entry leaves the index', 'a[b]cd', 3, 'a[b]c'],
    ['the current entry: the next one moves into its place', 'a[b]cd', 1, 'a[c]d'],
    ['the current entry when it is last: none is current', 'ab[c]', 2, 'ab'],
    ['the only entry', '[a]', 0, ''],
    ['out of range', 'a[b]', 5, 'a[b]'],
    ['a negative index', 'a[b]', -1, 'a[b]'],
  ])('%s', (_name, before, index, after) => {
    const result = removeAt(queue(before), index);
    expect(text(result)).toBe(after);
    if (!after.includes('[')) expect(result.currentIndex).toBe(-1);
  });
});

describe('removeMany', () => {
  it.each([
    ['removes every entry sharing a selected id', 'ab[c]ab', [0], 'b[c]b'],
    ['duplicates and bad indices are ignored', 'abc[d]', [1, 1, 9, -2], 'ac[d]'],
    ['selecting the current song leaves none current', 'ca[b]b', [0, 2], 'a'],
    ['selecting another copy of the current song removes it too', 'b[a]ca', [0, 3], 'c'],
    ['the current song moves to the first position of its id', 'ba[b]', [1], '[b]b'],
    ['nothing selected changes nothing', 'a[b]', [], 'a[b]'],
  ])('%s', (_name, before, indices, after) => {
    expect(text(removeMany(queue(before), indices))).toBe(after);
  });
});

describe('moveItem', () => {
  it.each([
    ['the current entry itself', 'a[b]cd', 1, 3, 'acd[b]'],
    ['from before the current entry to after it', 'ab[c]d', 0, 3, 'b[c]da'],
    ['from before to exactly the current position', 'ab[c]d', 0, 2, 'b[c]ad'],
    ['from after the current entry to before it', 'a[b]cd', 3, 0, 'da[b]c'],
    ['from after to exactly the current position', 'a[b]cd', 3, 1, 'ad[b]c'],
    ['both after the current entry', '[a]bcd', 1, 3, '[a]cdb'],
    ['equal indices', 'a[b]c', 1, 1, 'a[b]c'],
    ['out of range', 'a[b]c', 0, 3, 'a[b]c'],
  ])('%s', (_name, before, from, to, after) => {
    expect(text(moveItem(queue(before), from, to))).toBe(after);
  });
});

describe('moveGroup', () => {
  it.each([
    ['to the front, kept in queue order', 'ab[c]de', [3, 1], 0, 'bda[c]e'],
    ['toward the end, lowered by the entries before the target', '[a]bcde', [1, 2], 4, '[a]dbce'],
    ['a target past the end is clamped', 'a[b]cd', [0], 99, '[b]cda'],
    ['the current entry moves with the block', 'a[b]cde', [1, 2], 5, 'ade[b]c'],
    ['duplicates and bad indices are dropped', 'a[b]c', [2, 2, 7], 0, 'ca[b]'],
    ['a repeated id: the exact current entry is followed', 'a[a]b', [0], 3, '[a]ba'],
    ['nothing selected', 'a[b]c', [], 0, 'a[b]c'],
  ])('%s', (_name, before, indices, to, after) => {
    expect(text(moveGroup(queue(before), indices, to))).toBe(after);
  });
});

describe('insertAfterCurrent', () => {
  it.each([
    ['right after the current entry', 'a[b]c', 'xy', 'a[b]xyc'],
    ['at the front when none is current', 'abc', 'x', 'xabc'],
    ['into an empty queue', '', 'x', 'x'],
  ])('%s', (_name, before, added, after) => {
    expect(text(insertAfterCurrent(queue(before), added.split('').map(song)))).toBe(after);
  });
});

describe('shuffleQueue', () => {
  const permutations = (ids: string): string[] =>
    ids.length <= 1 ? [ids] : [...ids].flatMap((c, i) => permutations(ids.slice(0, i) + ids.slice(i + 1)).map((p) => c + p));

  it('puts the current song first and becomes current there', () => {
    const result = shuffleQueue(queue('ab[c]de'), Math.random);
    expect(result.currentIndex).toBe(0);
    expect(result.queue[0].id).toBe('c');
    expect(result.queue.map((s) => s.id).sort().join('')).toBe('abcde');
  });

  it('shuffles the whole queue when none is current, and the first entry becomes current', () => {
    const result = shuffleQueue(queue('abcd'), () => 0);
    expect(result.currentIndex).toBe(0);
    expect(result.queue.map((s) => s.id).sort().join('')).toBe('abcd');
  });

  it('draws every order of the rest equally often (Fisher–Yates)', () => {
    // Every sequence of draws the algorithm can consume, on a grid fine enough to reach each j.
    const counts = new Map<string, number>();
    const grid = [0, 1 / 6, 2 / 6, 3 / 6, 4 / 6, 5 / 6].map((x) => x + 1 / 12);
    for (const a of grid) for (const b of grid) {
      const draws = [a, b];
      const result = shuffleQueue(queue('[x]abc'), () => draws.shift()!);
      const order = result.queue.map((s) => s.id).join('');
      counts.set(order, (counts.get(order) ?? 0) + 1);
    }
    expect([...counts.keys()].sort()).toEqual(permutations('abc').map((p) => `x${p}`).sort());
    expect(new Set(counts.values()).size).toBe(1);
  });
});

describe('repeat cycle', () => {
  it('goes off → all → one → off', () => {
    expect(nextRepeatMode('off')).toBe('all');
    expect(nextRepeatMode('all')).toBe('one');
    expect(nextRepeatMode('one')).toBe('off');
  });
});

describe('Auto DJ', () => {
  const pool = ['p', 'q', 'r'].map(song);

  it.each([
    ['avoids songs already queued', 'pq', ['r']],
    ['takes any pool song when all are queued', 'pqr', ['p', 'q', 'r']],
    ['picks among all pool songs for an empty queue', '', ['p', 'q', 'r']],
  ])('%s', (_name, queued, allowed) => {
    const picks = new Set<string>();
    for (const x of [0, 0.34, 0.67, 0.99]) picks.add(pickAutoDj(pool, queue(queued).queue, () => x)!.id);
    expect([...picks].sort()).toEqual(allowed);
  });

  it('has nothing to pick from an empty pool', () => {
    expect(pickAutoDj([], [], Math.random)).toBeUndefined();
  });

  it.each([
    [true, true, pool, true],
    [false, true, pool, false],
    [true, false, pool, false],
    [true, true, [], false],
  ])('latch %s, preference %s: continues %#', (latch, pref, songs, expected) => {
    expect(autoDjMayContinue(latch, { ...DEFAULT_PREFERENCES, autoDj: pref }, songs)).toBe(expected);
  });
});
