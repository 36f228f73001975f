// The on-screen keyboard's keys and what a tap on each does, kept apart from the drawing so the
// shift and symbol rules can be checked without rendering.

export type KeyDef =
  | { kind: 'char'; char: string; label?: string; wide?: boolean }
  | { kind: 'shift' | 'backspace' | 'enter'; wide: true }
  | { kind: 'mode'; label: string; wide: true };

export interface KeyboardMode {
  shift: boolean;
  symbols: boolean;
}

export const INITIAL_MODE: KeyboardMode = { shift: false, symbols: false };

const chars = (text: string): KeyDef[] => [...text].map((char) => ({ kind: 'char', char }));
const SHIFT: KeyDef = { kind: 'shift', wide: true };
const BACKSPACE: KeyDef = { kind: 'backspace', wide: true };
const ENTER: KeyDef = { kind: 'enter', wide: true };
const bottomRow = (modeLabel: string): KeyDef[] => [
  { kind: 'mode', label: modeLabel, wide: true },
  ...chars(',.'),
  { kind: 'char', char: ' ', label: 'space', wide: true },
  ...chars('-?'),
];

const DIGITS = chars('1234567890');

const LETTER_ROWS: KeyDef[][] = [
  DIGITS,
  chars('qwertyuiop'),
  [SHIFT, ...chars('asdfghjkl'), BACKSPACE],
  [...chars('zxcvbnm'), ENTER],
  bottomRow('?123'),
];

const SYMBOL_ROWS: KeyDef[][] = [
  DIGITS,
  chars('$#@%&*()!?'),
  [SHIFT, ...chars('-_=+/\\|~<'), BACKSPACE],
  [...chars('>;:"\'[]'), ENTER],
  bottomRow('ABC'),
];

export function keyRows(mode: KeyboardMode): KeyDef[][] {
  return mode.symbols ? SYMBOL_ROWS : LETTER_ROWS;
}

const isLetter = (char: string) => char >= 'a' && char <= 'z';

/** The character a key shows and types in the given mode (letters in capitals under shift). */
export function keyChar(char: string, mode: KeyboardMode): string {
  return mode.shift && isLetter(char) ? char.toUpperCase() : char;
}

export interface KeyOutcome {
  mode: KeyboardMode;
  /** The character typed, if any. */
  typed?: string;
  /** The caller's action to run, if any. */
  action?: 'backspace' | 'enter' | 'shift';
}

/** What a tap on the key types or triggers, and the keyboard's mode afterwards. */
export function pressKey(key: KeyDef, mode: KeyboardMode): KeyOutcome {
  switch (key.kind) {
    case 'char':
      // Shift is one-shot: used up by a letter, untouched by digits and symbols.
      return {
        typed: keyChar(key.char, mode),
        mode: isLetter(key.char) && mode.shift ? { ...mode, shift: false } : mode,
      };
    case 'shift':
      return { action: 'shift', mode: { ...mode, shift: !mode.shift } };
    case 'mode':
      return { mode: { shift: false, symbols: !mode.symbols } };
    case 'backspace':
    case 'enter':
      return { action: key.kind, mode };
  }
}
