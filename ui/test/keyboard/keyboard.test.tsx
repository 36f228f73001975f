import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { OnScreenKeyboard } from '../../src/components/keyboard/on-screen-keyboard';
import { formKeyAction, type FormKeyEvent } from '../../src/components/keyboard/form-keys';
import { renderInFrame } from '../support/frame';

afterEach(cleanup);

function renderKeyboard(disabled = false) {
  const typed: string[] = [];
  const frame = renderInFrame(
    <OnScreenKeyboard
      disabled={disabled}
      onKey={(char) => typed.push(char)}
      onBackspace={() => typed.push('<bs>')}
      onEnter={() => typed.push('<enter>')}
      onShift={() => typed.push('<shift>')}
    />,
  );
  const tap = (...names: string[]) => {
    for (const name of names) fireEvent.click(screen.getByRole('button', { name }));
  };
  return { typed, tap, frame };
}

describe('on-screen keyboard', () => {
  it('types one capital after shift, then small letters again', () => {
    const { typed, tap } = renderKeyboard();
    tap('Shift', 'A', 'a', 'b');
    expect(typed).toEqual(['<shift>', 'A', 'a', 'b']);
  });

  it('keeps shift through digits and symbols until a letter uses it', () => {
    const { typed, tap } = renderKeyboard();
    tap('Shift', '1', ',', 'space', 'Q', 'q');
    expect(typed).toEqual(['<shift>', '1', ',', ' ', 'Q', 'q']);
  });

  it('turns shift off when switching to symbols and back', () => {
    const { typed, tap } = renderKeyboard();
    tap('Shift', '?123', '@', '"', 'ABC', 'z');
    expect(typed).toEqual(['<shift>', '@', '"', 'z']);
    expect(screen.getByRole('button', { name: 'Shift' }).getAttribute('aria-pressed')).toBe('false');
  });

  it('a second shift tap cancels it', () => {
    const { typed, tap } = renderKeyboard();
    tap('Shift', 'Shift', 'k');
    expect(typed).toEqual(['<shift>', '<shift>', 'k']);
  });

  it('releasing a physical shift key turns the on-screen shift off', () => {
    const { typed, tap } = renderKeyboard();
    tap('Shift');
    fireEvent.keyUp(window, { key: 'Shift' });
    tap('m');
    expect(typed).toEqual(['<shift>', 'm']);
  });

  it('reports backspace and enter', () => {
    const { typed, tap } = renderKeyboard();
    tap('Backspace', 'Enter');
    expect(typed).toEqual(['<bs>', '<enter>']);
  });

  it('ignores taps while disabled', () => {
    const { typed, tap } = renderKeyboard(true);
    tap('a', 'Enter');
    expect(typed).toEqual([]);
  });

  it('draws nothing with the touch keyboard preference off', () => {
    const { frame } = renderKeyboard();
    act(() => void frame.services.prefs.update('touchKeyboard', false));
    expect(screen.queryByRole('group', { name: 'On-screen keyboard' })).toBeNull();
    act(() => void frame.services.prefs.update('touchKeyboard', true));
    expect(screen.getByRole('group', { name: 'On-screen keyboard' })).toBeTruthy();
  });
});

describe('physical keys in forms', () => {
  const key = (key: string, modifiers: Partial<FormKeyEvent> = {}) => {
    const event = { key, ctrlKey: false, metaKey: false, altKey: false, prevented: false, ...modifiers };
    return Object.assign(event, { preventDefault: () => void (event.prevented = true) });
  };
  const buffer = { value: 'abc', caret: 1 };

  it.each([
    ['Escape', { type: 'deactivate' }],
    ['Enter', { type: 'submit' }],
    ['Backspace', { type: 'edit', buffer: { value: 'bc', caret: 0 } }],
    ['ArrowLeft', { type: 'edit', buffer: { value: 'abc', caret: 0 } }],
    ['ArrowRight', { type: 'edit', buffer: { value: 'abc', caret: 2 } }],
    ['Home', { type: 'edit', buffer: { value: 'abc', caret: 0 } }],
    ['End', { type: 'edit', buffer: { value: 'abc', caret: 3 } }],
    ['X', { type: 'edit', buffer: { value: 'aXbc', caret: 2 } }],
    [' ', { type: 'edit', buffer: { value: 'a bc', caret: 2 } }],
  ])('%j is handled and its default cancelled', (name, expected) => {
    const event = key(name);
    expect(formKeyAction(event, buffer)).toEqual(expected);
    expect(event.prevented).toBe(true);
  });

  it.each([
    ['Tab', {}],
    ['F5', {}],
    ['Shift', {}],
    ['c', { ctrlKey: true }],
    ['v', { metaKey: true }],
    ['x', { altKey: true }],
  ])('%j with %j is left to the page', (name, modifiers) => {
    const event = key(name, modifiers);
    expect(formKeyAction(event, buffer)).toBeUndefined();
    expect(event.prevented).toBe(false);
  });

  it('inserts nothing beyond the field maximum', () => {
    expect(formKeyAction(key('d'), { value: 'abc', caret: 1 }, 3)).toEqual({
      type: 'edit',
      buffer: { value: 'abc', caret: 1 },
    });
  });
});
