// The alphabet of the letter rail: which letter a name files under, which letters a list holds,
// the letter under a finger and the scroll position a letter jumps to.

export const ALPHABET: readonly string[] = ['#', ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'];

/** Below this many names a page gets the scroll indicator instead of the letter rail. */
export const MIN_LETTER_NAMES = 20;

/** The upper-cased first character of the trimmed name, or "#" when that is not A to Z. */
export function letterOf(name: string): string {
  const first = name.trim().charAt(0).toUpperCase();
  return first >= 'A' && first <= 'Z' && first.length === 1 ? first : '#';
}

export interface LetterIndex {
  /** The alphabet letters found among the names, in alphabet order. */
  present: string[];
  /** The list position of the first name under each present letter. */
  first: Map<string, number>;
  /** Each name's letter, in list order. */
  letters: string[];
}

export function indexLetters(names: readonly string[]): LetterIndex {
  const letters = names.map(letterOf);
  const first = new Map<string, number>();
  letters.forEach((letter, index) => {
    if (!first.has(letter)) first.set(letter, index);
  });
  return { present: ALPHABET.filter((letter) => first.has(letter)), first, letters };
}

/** The present letter under a finger at `fraction` (0 top, 1 bottom) of the strip. */
export function letterAtFraction(present: readonly string[], fraction: number): string | undefined {
  if (present.length === 0) return undefined;
  const index = Math.floor(fraction * present.length);
  return present[Math.min(present.length - 1, Math.max(0, index))];
}

/**
 * The item a letter jumps to: the first with that letter, else the first whose letter comes
 * after it ("#" before "A"), else the last item.
 */
export function jumpTarget(index: LetterIndex, letter: string): number {
  const exact = index.first.get(letter);
  if (exact !== undefined) return exact;
  const after = index.letters.findIndex((other) => other > letter);
  return after >= 0 ? after : Math.max(0, index.letters.length - 1);
}

/** The scroll top that shows item `target` of `count` in proportion to the scrollable range. */
export function proportionalScrollTop(target: number, count: number, scrollHeight: number, visibleHeight: number): number {
  if (count <= 1) return 0;
  return (target / (count - 1)) * Math.max(0, scrollHeight - visibleHeight);
}

/** A move farther than this from the last accepted finger position is a stray jump. */
export function strayDistance(stripHeight: number): number {
  return Math.max(48, (stripHeight * 4) / ALPHABET.length);
}
