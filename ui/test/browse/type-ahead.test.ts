import { describe, expect, it } from 'vitest';
import { findPrefix, typeAheadStep } from '../../src/components/letter-rail/type-ahead';

describe('type-ahead buffer', () => {
  it.each([
    ['ab', 'c', { kind: 'change', buffer: 'abc', appended: true }],
    ['ab', ' ', { kind: 'change', buffer: 'ab ', appended: true }],
    ['ab', 'Backspace', { kind: 'change', buffer: 'a', appended: false }],
    ['a\u{1F44D}\u{1F3FD}', 'Backspace', { kind: 'change', buffer: 'a', appended: false }],
    ['', 'Backspace', { kind: 'change', buffer: '', appended: false }],
    ['ab', 'Escape', { kind: 'change', buffer: '', appended: false }],
    ['ab', 'Shift', { kind: 'ignore' }],
    ['ab', 'ArrowDown', { kind: 'ignore' }],
    ['x'.repeat(64), 'y', { kind: 'change', buffer: 'x'.repeat(64), appended: true }],
  ])('%j + %s', (buffer, key, step) => {
    expect(typeAheadStep(buffer, key)).toEqual(step);
  });

  it('finds the first name starting with the text, ignoring case', () => {
    const names = ['Abba', 'Beach House', 'beck', 'Bee Gees'];
    const same = (name: string) => name;
    expect(findPrefix(names, same, 'B')).toBe(1);
    expect(findPrefix(names, same, 'bee')).toBe(3);
    expect(findPrefix(names, same, 'BEC')).toBe(2);
    expect(findPrefix(names, same, 'q')).toBe(-1);
    expect(findPrefix(names, same, '')).toBe(-1);
  });
});
