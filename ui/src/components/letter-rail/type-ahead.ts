// The type-ahead buffer: which keys change it and the first name that starts with it.

import { appendText, characterCount, dropLastCharacter } from '../keyboard/text-buffer';

export const TYPE_AHEAD_MAX = 64;
export const TYPE_AHEAD_CLEAR_MS = 1000;

export type TypeAheadStep =
  /** The key is not for type-ahead; leave it alone. */
  | { kind: 'ignore' }
  /** The buffer changed; `appended` when a character was added (then the list jumps). */
  | { kind: 'change'; buffer: string; appended: boolean };

/** How a key (by its `key` name) changes the buffer. */
export function typeAheadStep(buffer: string, key: string): TypeAheadStep {
  if (key === 'Backspace') return { kind: 'change', buffer: dropLastCharacter(buffer), appended: false };
  if (key === 'Escape') return { kind: 'change', buffer: '', appended: false };
  if (characterCount(key) !== 1) return { kind: 'ignore' };
  return { kind: 'change', buffer: appendText(buffer, key, TYPE_AHEAD_MAX), appended: true };
}

/** The first item (in list order) whose lower-cased name starts with the lower-cased buffer, or -1. */
export function findPrefix<T>(items: readonly T[], nameOf: (item: T) => string, buffer: string): number {
  const wanted = buffer.toLowerCase();
  if (!wanted) return -1;
  return items.findIndex((item) => nameOf(item).toLowerCase().startsWith(wanted));
}
