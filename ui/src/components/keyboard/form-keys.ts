// Physical keys for display-only text fields: which key was pressed, in the terms every text
// entry of the kiosk uses, and what it does to a field's buffer. One character is one whole
// character (see text-buffer), whatever the key's text is made of.

import {
  DEFAULT_MAX_LENGTH,
  backspace,
  characterCount,
  insertText,
  moveCaret,
  setCaret,
  type TextBuffer,
} from './text-buffer';

export type TypedKey =
  | { kind: 'text'; text: string }
  | { kind: 'backspace' | 'enter' | 'escape' | 'left' | 'right' | 'home' | 'end' };

/** The fields of a keyboard event these rules read (DOM and React events both fit). */
export interface FormKeyEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  isComposing?: boolean;
  target?: EventTarget | null;
  preventDefault(): void;
}

/** A real text entry edits itself; keys aimed at one are left to it. */
function isTextEntry(target: EventTarget | null | undefined): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement) return true;
  return target instanceof HTMLInputElement && !['checkbox', 'radio', 'range', 'button', 'submit'].includes(target.type);
}

const NAMED_KEYS: Record<string, TypedKey['kind']> = {
  Backspace: 'backspace',
  Enter: 'enter',
  Escape: 'escape',
  ArrowLeft: 'left',
  ArrowRight: 'right',
  Home: 'home',
  End: 'end',
};

/**
 * The key as text entry sees it, or undefined for keys it leaves alone: keys with Ctrl, Meta or
 * Alt, keys during composition, keys aimed at a real text entry, and other named keys (Tab, F1, …).
 */
export function typedKey(event: Omit<FormKeyEvent, 'preventDefault'>): TypedKey | undefined {
  if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing || isTextEntry(event.target)) return undefined;
  const named = NAMED_KEYS[event.key];
  if (named) return { kind: named } as TypedKey;
  return characterCount(event.key) === 1 ? { kind: 'text', text: event.key } : undefined;
}

/** The buffer after an editing key, or undefined for Enter and Escape. */
export function editedBuffer(key: TypedKey, buffer: TextBuffer, max = DEFAULT_MAX_LENGTH): TextBuffer | undefined {
  switch (key.kind) {
    case 'text':
      return insertText(buffer, key.text, max);
    case 'backspace':
      return backspace(buffer);
    case 'left':
      return moveCaret(buffer, -1);
    case 'right':
      return moveCaret(buffer, 1);
    case 'home':
      return setCaret(buffer, 0);
    case 'end':
      return setCaret(buffer, buffer.value.length);
    default:
      return undefined;
  }
}

export type FormKeyAction =
  | { type: 'edit'; buffer: TextBuffer }
  | { type: 'submit' }
  | { type: 'deactivate' };

/**
 * The action of a physical key on the active field's buffer, or undefined for keys forms leave
 * alone (their default action is kept; handled keys have it cancelled).
 */
export function formKeyAction(
  event: FormKeyEvent,
  buffer: TextBuffer,
  max = DEFAULT_MAX_LENGTH,
): FormKeyAction | undefined {
  const key = typedKey(event);
  if (!key) return undefined;
  event.preventDefault();
  if (key.kind === 'enter') return { type: 'submit' };
  if (key.kind === 'escape') return { type: 'deactivate' };
  return { type: 'edit', buffer: editedBuffer(key, buffer, max)! };
}
