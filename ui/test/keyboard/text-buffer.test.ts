import { describe, expect, it } from 'vitest';
import {
  backspace,
  insertText,
  moveCaret,
  replaceText,
  setCaret,
  type TextBuffer,
} from '../../src/components/keyboard/text-buffer';
import { nearestBoundary, type Boundary } from '../../src/components/keyboard/caret-geometry';

const buf = (value: string, caret = value.length): TextBuffer => ({ value, caret });

describe('text buffer', () => {
  it.each([
    ['appends at the end', buf('ab'), (b: TextBuffer) => insertText(b, 'c'), buf('abc')],
    ['inserts at the caret', buf('ad', 1), (b: TextBuffer) => insertText(b, 'bc'), buf('abcd', 3)],
    ['does nothing at the maximum, caret at the end', buf('abc'), (b: TextBuffer) => insertText(b, 'x', 3), buf('abc')],
    ['does nothing at the maximum, caret inside', buf('abc', 1), (b: TextBuffer) => insertText(b, 'x', 3), buf('abc', 1)],
    ['cuts an insert to the maximum', buf('ab'), (b: TextBuffer) => insertText(b, 'cdef', 4), buf('abcd', 4)],
    ['cuts the tail when inserting inside', buf('abcd', 1), (b: TextBuffer) => insertText(b, 'xyz', 5), buf('axyzb', 4)],
    ['backspace removes before the caret', buf('abc', 2), backspace, buf('ac', 1)],
    ['backspace at the start does nothing', buf('abc', 0), backspace, buf('abc', 0)],
    ['move left', buf('abc', 2), (b: TextBuffer) => moveCaret(b, -1), buf('abc', 1)],
    ['move clamps at 0', buf('abc', 1), (b: TextBuffer) => moveCaret(b, -5), buf('abc', 0)],
    ['move clamps at the length', buf('abc', 2), (b: TextBuffer) => moveCaret(b, 9), buf('abc', 3)],
    ['set clamps below 0', buf('abc', 2), (b: TextBuffer) => setCaret(b, -1), buf('abc', 0)],
    ['set clamps above the length', buf('abc', 0), (b: TextBuffer) => setCaret(b, 10), buf('abc', 3)],
    ['replace puts the caret at the end', buf('abc', 1), (b: TextBuffer) => replaceText(b, 'hello'), buf('hello')],
  ])('%s', (_name, start, operation, expected) => {
    expect(operation(start)).toEqual(expected);
  });

  it('never lets typing go past the maximum', () => {
    let b = buf('');
    for (let i = 0; i < 300; i++) b = insertText(b, 'x', 256);
    expect(b).toEqual(buf('x'.repeat(256)));
  });
});

describe('caret placement from a tap', () => {
  // "abc" on one line (x 10..40, 10 px per character) and "de" wrapped onto the next (x 10..30).
  const line1 = { top: 0, bottom: 20 };
  const line2 = { top: 20, bottom: 40 };
  const boundaries: Boundary[] = [
    { index: 0, x: 10, ...line1 },
    { index: 1, x: 20, ...line1 },
    { index: 1, x: 20, ...line1 },
    { index: 2, x: 30, ...line1 },
    { index: 2, x: 30, ...line1 },
    { index: 3, x: 40, ...line1 },
    { index: 3, x: 10, ...line2 },
    { index: 4, x: 20, ...line2 },
    { index: 4, x: 20, ...line2 },
    { index: 5, x: 30, ...line2 },
  ];

  it.each([
    ['left of the text', 0, 10, 0],
    ['right of the first line', 200, 10, 3],
    ['right of the text', 200, 30, 5],
    ['left of the wrapped line', 0, 30, 3],
    ['nearer the right edge of a character', 27, 10, 2],
    ['nearer the left edge of a character', 22, 10, 1],
    ['below every line', 15, 90, 3],
    ['above every line', 15, -30, 0],
  ])('%s', (_name, x, y, caret) => {
    expect(nearestBoundary(boundaries, x, y)).toBe(caret);
  });

  it('gives 0 without measured characters', () => {
    expect(nearestBoundary([], 50, 5)).toBe(0);
  });
});
