// The value and caret of a form field, edited by pure operations. The value never grows beyond
// the field's maximum; the caret always stays within 0..length.

export interface TextBuffer {
  value: string;
  caret: number;
}

export const DEFAULT_MAX_LENGTH = 4096;

function clamp(position: number, length: number): number {
  if (!Number.isFinite(position)) return position > 0 ? length : 0;
  return Math.min(length, Math.max(0, Math.trunc(position)));
}

/**
 * Puts the text at the caret. A value already at the maximum stays as it is; otherwise the result
 * is cut to the maximum and the caret moves past the inserted text (never past the maximum).
 */
export function insertText(buf: TextBuffer, text: string, max = DEFAULT_MAX_LENGTH): TextBuffer {
  const { value } = buf;
  if (text === '' || value.length >= max) return buf;
  const caret = clamp(buf.caret, value.length);
  const joined = value.slice(0, caret) + text + value.slice(caret);
  return { value: joined.slice(0, max), caret: Math.min(caret + text.length, max) };
}

/** Removes the character before the caret (nothing at the start). */
export function backspace(buf: TextBuffer): TextBuffer {
  const caret = clamp(buf.caret, buf.value.length);
  if (caret === 0) return buf;
  return { value: buf.value.slice(0, caret - 1) + buf.value.slice(caret), caret: caret - 1 };
}

export function moveCaret(buf: TextBuffer, delta: number): TextBuffer {
  return setCaret(buf, buf.caret + delta);
}

export function setCaret(buf: TextBuffer, pos: number): TextBuffer {
  const caret = clamp(pos, buf.value.length);
  return caret === buf.caret ? buf : { ...buf, caret };
}

/** The whole value replaced, caret at its end. */
export function replaceText(buf: TextBuffer, value: string): TextBuffer {
  return { ...buf, value, caret: value.length };
}

export function emptyBuffer(value = ''): TextBuffer {
  return { value, caret: value.length };
}
