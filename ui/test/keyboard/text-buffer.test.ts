import { describe, expect, it } from 'vitest';
import {
  backspace,
  characterCount,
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

  // Whole characters: an emoji with a skin tone, a flag, a family joined by zero-width joiners,
  // and a letter with a combining accent each count as one and go as one.
  const FAMILY = '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}';
  const THUMB = '\u{1F44D}\u{1F3FD}';
  const FLAG = '\u{1F1EB}\u{1F1F7}';
  const E_ACUTE = 'e\u0301';
  it.each([
    ['backspace takes a whole emoji', buf(`a${THUMB}`), backspace, buf('a')],
    ['backspace takes a whole joined family', buf(`${FAMILY}b`, FAMILY.length), backspace, buf('b', 0)],
    ['backspace takes a letter with its accent', buf(`x${E_ACUTE}`), backspace, buf('x')],
    ['left steps over a flag', buf(`a${FLAG}`), (b: TextBuffer) => moveCaret(b, -1), buf(`a${FLAG}`, 1)],
    ['right steps over a flag', buf(`${FLAG}a`, 0), (b: TextBuffer) => moveCaret(b, 1), buf(`${FLAG}a`, FLAG.length)],
    ['a caret inside a character snaps to its start', buf(`a${THUMB}`, 0), (b: TextBuffer) => setCaret(b, 3), buf(`a${THUMB}`, 1)],
    ['the maximum counts characters', buf(`${FAMILY}${FAMILY}`), (b: TextBuffer) => insertText(b, 'x', 3), buf(`${FAMILY}${FAMILY}x`)],
    ['a cut never splits a character', buf('ab'), (b: TextBuffer) => insertText(b, THUMB + THUMB, 3), buf(`ab${THUMB}`)],
  ])('%s', (_name, start, operation, expected) => {
    expect(operation(start)).toEqual(expected);
  });

  it.each([
    ['', 0],
    ['abc', 3],
    [`${FAMILY}${THUMB}${FLAG}${E_ACUTE}`, 4],
  ])('counts %j as %i characters', (text, count) => {
    expect(characterCount(text)).toBe(count);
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
