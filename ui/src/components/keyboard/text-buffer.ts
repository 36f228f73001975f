// The value and caret of a text field, edited by pure operations that count whole characters
// (what a person sees as one: an emoji with its modifiers, a flag, a letter with its accents).
// The caret is an offset into the value that always sits on a character boundary; the value
// never grows beyond the field's maximum number of characters.

export interface TextBuffer {
  value: string;
  caret: number;
}

export const DEFAULT_MAX_LENGTH = 4096;

const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

/** The text's characters, each a whole one. */
export function characters(text: string): string[] {
  return Array.from(segmenter.segment(text), (part) => part.segment);
}

export function characterCount(text: string): number {
  let count = 0;
  for (const _ of segmenter.segment(text)) count++;
  return count;
}

/** The offsets where characters start, and the end. */
function boundaries(text: string): number[] {
  const starts = Array.from(segmenter.segment(text), (part) => part.index);
  starts.push(text.length);
  return starts;
}

/** The boundary at or before the position (clamped to the value). */
function snap(value: string, position: number): number {
  if (!Number.isFinite(position)) return position > 0 ? value.length : 0;
  const at = Math.trunc(position);
  return boundaries(value).findLast((boundary) => boundary <= at) ?? 0;
}

/**
 * Puts the text at the caret. A value already at the maximum stays as it is; otherwise the result
 * is cut to the maximum (between characters) and the caret moves past what was inserted.
 */
export function insertText(buf: TextBuffer, text: string, max = DEFAULT_MAX_LENGTH): TextBuffer {
  const { value } = buf;
  if (text === '' || characterCount(value) >= max) return buf;
  const caret = snap(value, buf.caret);
  const joined = value.slice(0, caret) + text + value.slice(caret);
  const kept = characters(joined).slice(0, max).join('');
  return { value: kept, caret: snap(kept, Math.min(caret + text.length, kept.length)) };
}

/** Removes the character before the caret (nothing at the start). */
export function backspace(buf: TextBuffer): TextBuffer {
  const caret = snap(buf.value, buf.caret);
  if (caret === 0) return buf;
  const start = snap(buf.value, caret - 1);
  return { value: buf.value.slice(0, start) + buf.value.slice(caret), caret: start };
}

/** Moves the caret by whole characters. */
export function moveCaret(buf: TextBuffer, delta: number): TextBuffer {
  const stops = boundaries(buf.value);
  const index = stops.indexOf(snap(buf.value, buf.caret));
  const target = Math.min(stops.length - 1, Math.max(0, index + Math.trunc(delta)));
  return setCaret(buf, stops[target]);
}

export function setCaret(buf: TextBuffer, pos: number): TextBuffer {
  const caret = snap(buf.value, pos);
  return caret === buf.caret ? buf : { ...buf, caret };
}

/** The whole value replaced, caret at its end. */
export function replaceText(buf: TextBuffer, value: string): TextBuffer {
  return { ...buf, value, caret: value.length };
}

export function emptyBuffer(value = ''): TextBuffer {
  return { value, caret: value.length };
}

/** Text typed (or pasted) at the end of a value, cut to the maximum. */
export function appendText(value: string, text: string, max = DEFAULT_MAX_LENGTH): string {
  return insertText(emptyBuffer(value), text, max).value;
}

/** The value without its last character. */
export function dropLastCharacter(value: string): string {
  return backspace(emptyBuffer(value)).value;
}

/** The offset where the value's n-th character starts (the end past the last one). */
export function offsetOfCharacter(value: string, n: number): number {
  const stops = boundaries(value);
  return stops[Math.min(Math.max(0, n), stops.length - 1)];
}
