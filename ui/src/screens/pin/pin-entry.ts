// The rules of the PIN keypad and of setting a PIN, as pure functions.

import { isValidPin } from '../../engine/operator-pin';

export const PIN_MAX_DIGITS = 8;

export type PinDigit = '0' | '1' | '2' | '3' | '4' | '5' | '6' | '7' | '8' | '9';
export type PinKey = PinDigit | 'back' | 'clear';

/** The digits after a keypad key: a digit is added (up to eight), "back" removes the last one. */
export function applyPinKey(digits: string, key: PinKey): string {
  if (key === 'back') return digits.slice(0, -1);
  if (key === 'clear') return '';
  if (!/^[0-9]$/.test(key) || digits.length >= PIN_MAX_DIGITS) return digits;
  return digits + key;
}

export type KeyboardPinAction = { kind: 'key'; key: PinKey } | { kind: 'submit' } | { kind: 'cancel' };

/** What a physical key does in the PIN entry (null: not ours). */
export function keyboardPinAction(key: string): KeyboardPinAction | null {
  if (/^[0-9]$/.test(key)) return { kind: 'key', key: key as PinDigit };
  switch (key) {
    case 'Backspace':
      return { kind: 'key', key: 'back' };
    case 'Delete':
      return { kind: 'key', key: 'clear' };
    case 'Enter':
      return { kind: 'submit' };
    case 'Escape':
      return { kind: 'cancel' };
    default:
      return null;
  }
}

// Setting a PIN: the current one first (when one is set), then the new one twice.
export type ChangeStep = 'current' | 'new' | 'repeat';

export interface ChangeState {
  step: ChangeStep;
  current: string;
  next: string;
  message: string;
}

export const CHANGE_TITLES: Record<ChangeStep, string> = {
  current: 'Enter the current PIN',
  new: 'Choose a new PIN (4 to 8 digits)',
  repeat: 'Enter the new PIN again',
};

export function startChange(hasPin: boolean): ChangeState {
  return { step: hasPin ? 'current' : 'new', current: '', next: '', message: '' };
}

/**
 * The state after the digits of one step were entered; `done` carries the PIN to store. The
 * current PIN is checked by the shell before this is called.
 */
export function advanceChange(state: ChangeState, digits: string): { state: ChangeState; done?: string } {
  switch (state.step) {
    case 'current':
      return { state: { ...state, step: 'new', current: digits, message: '' } };
    case 'new':
      if (!isValidPin(digits)) return { state: { ...state, message: 'A PIN is 4 to 8 digits.' } };
      return { state: { ...state, step: 'repeat', next: digits, message: '' } };
    case 'repeat':
      if (digits !== state.next) {
        return { state: { ...state, step: 'new', next: '', message: 'The two PINs differ. Choose the new PIN again.' } };
      }
      return { state, done: digits };
  }
}
