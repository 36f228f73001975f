import { describe, expect, it } from 'vitest';
import {
  advanceChange,
  applyPinKey,
  keyboardPinAction,
  startChange,
  type ChangeState,
  type PinKey,
} from '../../src/screens/pin/pin-entry';

describe('PIN keypad', () => {
  it.each<[string, PinKey, string]>([
    ['', '1', '1'],
    ['246', '8', '2468'],
    ['1234567', '8', '12345678'],
    ['12345678', '9', '12345678'], // eight digits at most
    ['2468', 'back', '246'],
    ['', 'back', ''],
    ['2468', 'clear', ''],
  ])('%j + %j = %j', (digits, key, after) => {
    expect(applyPinKey(digits, key)).toBe(after);
  });

  it.each([
    ['7', { kind: 'key', key: '7' }],
    ['Backspace', { kind: 'key', key: 'back' }],
    ['Delete', { kind: 'key', key: 'clear' }],
    ['Enter', { kind: 'submit' }],
    ['Escape', { kind: 'cancel' }],
    ['a', null],
    ['F11', null],
    ['+', null],
  ])('the key %j does %j', (key, action) => {
    expect(keyboardPinAction(key)).toEqual(action);
  });
});

describe('setting a PIN', () => {
  const at = (patch: Partial<ChangeState>): ChangeState => ({ step: 'new', current: '', next: '', message: '', ...patch });

  it('starts with the current PIN only when one is set', () => {
    expect(startChange(true).step).toBe('current');
    expect(startChange(false).step).toBe('new');
  });

  it.each<[string, ChangeState, string, ChangeState, string | undefined]>([
    ['the current PIN is kept for the change', at({ step: 'current' }), '2468', at({ current: '2468' }), undefined],
    ['a short new PIN is refused', at({}), '123', at({ message: 'A PIN is 4 to 8 digits.' }), undefined],
    ['a good new PIN is asked again', at({ current: '2468' }), '13579', at({ step: 'repeat', current: '2468', next: '13579' }), undefined],
    [
      'a different repeat starts the new PIN over',
      at({ step: 'repeat', next: '13579' }),
      '13578',
      at({ message: 'The two PINs differ. Choose the new PIN again.' }),
      undefined,
    ],
    ['the same repeat is done', at({ step: 'repeat', current: '2468', next: '13579' }), '13579', at({ step: 'repeat', current: '2468', next: '13579' }), '13579'],
  ])('%s', (_, before, digits, after, done) => {
    expect(advanceChange(before, digits)).toEqual(done === undefined ? { state: after } : { state: after, done });
  });
});
