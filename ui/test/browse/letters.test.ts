import { describe, expect, it } from 'vitest';
import { dragRatio, isScrollable, thumbHeight, thumbTop } from '../../src/components/letter-rail/indicator-geometry';
import {
  indexLetters,
  jumpTarget,
  letterAtFraction,
  letterOf,
  proportionalScrollTop,
  strayDistance,
} from '../../src/components/letter-rail/letters';

describe('letter of a name', () => {
  it.each([
    ['abba', 'A'],
    ['  zappa', 'Z'],
    ['The Beatles', 'T'],
    ['éliane', '#'],
    ['Émile', '#'],
    ['2Pac', '#'],
    ['(What’s the Story)', '#'],
    ['', '#'],
    ['ß', '#'],
  ])('%j files under %s', (name, letter) => {
    expect(letterOf(name)).toBe(letter);
  });
});

describe('letter index and jumps', () => {
  const names = ['10cc', '311', 'Air', 'Alice', 'Beck', 'Dido', 'Zero 7'];
  const index = indexLetters(names);

  it('lists the present letters in alphabet order with "#" first', () => {
    expect(index.present).toEqual(['#', 'A', 'B', 'D', 'Z']);
  });

  it.each([
    ['#', 0],
    ['A', 2],
    ['D', 5],
    // No "C": the first item after it; no letter after "Z" items: the last item.
    ['C', 5],
    ['E', 6],
  ])('letter %s jumps to item %i', (letter, target) => {
    expect(jumpTarget(index, letter)).toBe(target);
  });

  it('jumps to the last item when no letter comes after the missing one', () => {
    const noZ = indexLetters(['Abba', 'Beck', 'Cher']);
    expect(jumpTarget(noZ, 'Q')).toBe(2);
  });

  it('a list of symbols and digits only has "#"', () => {
    expect(indexLetters(['1999', '#1 Hits', '...And Justice']).present).toEqual(['#']);
  });

  it('scrolls in proportion, to the top for "#" and to the very end for the last item', () => {
    expect(proportionalScrollTop(0, 7, 5000, 800)).toBe(0);
    expect(proportionalScrollTop(6, 7, 5000, 800)).toBe(4200);
    expect(proportionalScrollTop(3, 7, 5000, 800)).toBe(2100);
    expect(proportionalScrollTop(0, 1, 5000, 800)).toBe(0);
    expect(proportionalScrollTop(0, 0, 5000, 800)).toBe(0);
  });

  it('finds the letter under the finger, clamped to the strip', () => {
    const present = ['#', 'A', 'B', 'D'];
    expect(letterAtFraction(present, -0.2)).toBe('#');
    expect(letterAtFraction(present, 0.3)).toBe('A');
    expect(letterAtFraction(present, 0.99)).toBe('D');
    expect(letterAtFraction(present, 1.5)).toBe('D');
    expect(letterAtFraction([], 0.5)).toBeUndefined();
  });

  it('treats a move beyond max(48 px, 4/27 of the strip) as stray', () => {
    expect(strayDistance(200)).toBe(48);
    expect(strayDistance(540)).toBe(80);
  });
});

describe('scroll indicator geometry', () => {
  const metrics = { scrollTop: 0, scrollHeight: 4000, visibleHeight: 800 };

  it('shows only when the content is taller than the page by more than a pixel', () => {
    expect(isScrollable({ ...metrics, scrollHeight: 801 })).toBe(false);
    expect(isScrollable({ ...metrics, scrollHeight: 802 })).toBe(true);
  });

  it('sizes and places the thumb, clamped to the rail', () => {
    expect(thumbHeight(metrics, 640)).toBe(128);
    expect(thumbHeight({ ...metrics, scrollHeight: 100000 }, 640)).toBe(28);
    expect(thumbTop({ ...metrics, scrollTop: 1600 }, 640)).toBe(256);
    expect(thumbTop({ ...metrics, scrollTop: 3200 }, 640)).toBe(512);
    expect(thumbTop({ ...metrics, scrollTop: 9999 }, 640)).toBe(512);
  });

  it('moves the page by max scroll over the thumb travel per pixel', () => {
    expect(dragRatio(metrics, 640)).toBe(3200 / 512);
    // A rail too short for travel still divides by at least 40 px.
    expect(dragRatio(metrics, 20)).toBe(3200 / 40);
  });
});
