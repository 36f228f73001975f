// Physical keys in forms with display-only text fields: what a key press does to the active
// field. Handled keys have their default action cancelled.

import { DEFAULT_MAX_LENGTH, backspace, insertText, moveCaret, setCaret, type TextBuffer } from './text-buffer';

export type FormKeyAction =
  | { type: 'edit'; buffer: TextBuffer }
  | { type: 'submit' }
  | { type: 'deactivate' };

/** The fields of a keyboard event these rules read (DOM and React events both fit). */
export interface FormKeyEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  preventDefault(): void;
}

function action(event: FormKeyEvent, buffer: TextBuffer, max: number): FormKeyAction | undefined {
  switch (event.key) {
    case 'Escape':
      return { type: 'deactivate' };
    case 'Enter':
      return { type: 'submit' };
    case 'Backspace':
      return { type: 'edit', buffer: backspace(buffer) };
    case 'ArrowLeft':
      return { type: 'edit', buffer: moveCaret(buffer, -1) };
    case 'ArrowRight':
      return { type: 'edit', buffer: moveCaret(buffer, 1) };
    case 'Home':
      return { type: 'edit', buffer: setCaret(buffer, 0) };
    case 'End':
      return { type: 'edit', buffer: setCaret(buffer, buffer.value.length) };
  }
  if ([...event.key].length !== 1 || event.ctrlKey || event.metaKey || event.altKey) return undefined;
  return { type: 'edit', buffer: insertText(buffer, event.key, max) };
}

/**
 * The action of a physical key on the active field's buffer, or undefined for keys forms leave
 * alone (their default action is kept).
 */
export function formKeyAction(
  event: FormKeyEvent,
  buffer: TextBuffer,
  max = DEFAULT_MAX_LENGTH,
): FormKeyAction | undefined {
  const result = action(event, buffer, max);
  if (result) event.preventDefault();
  return result;
}
