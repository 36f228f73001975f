// A display-only text field: it shows the value (or the placeholder) with a blinking caret when
// active, and reports taps as a caret position. Editing is the caller's, through the keyboard
// and the form keys.

import { useRef, type MouseEvent } from 'react';
import { Caret } from './caret';
import { measureBoundaries, nearestBoundary } from './caret-geometry';
import { characterCount, offsetOfCharacter } from './text-buffer';
import './keyboard.css';

export interface TextFieldProps {
  value: string;
  caret: number;
  onSetCaret(pos: number): void;
  active: boolean;
  onActivate(): void;
  placeholder: string;
  password?: boolean;
  label: string;
  className?: string;
  /** The id of the text that explains a problem with the value. */
  describedBy?: string;
}

function textNodes(root: HTMLElement): Text[] {
  return [...root.querySelectorAll('[data-field-text]')]
    .map((span) => span.firstChild)
    .filter((node): node is Text => node !== null && node.nodeType === Node.TEXT_NODE);
}

export function TextField({
  value,
  caret,
  onSetCaret,
  active,
  onActivate,
  placeholder,
  password = false,
  label,
  className,
  describedBy,
}: TextFieldProps) {
  const root = useRef<HTMLDivElement>(null);
  // A masked value shows one dot per character; positions in it are counted in characters.
  const shown = password ? '•'.repeat(characterCount(value)) : value;
  const at = password ? characterCount(value.slice(0, caret)) : Math.min(Math.max(0, caret), shown.length);
  const valueOffset = (index: number) => (password ? offsetOfCharacter(value, index) : index);

  const tap = (event: MouseEvent<HTMLDivElement>) => {
    const element = root.current;
    if (element && value !== '') {
      const boundaries = measureBoundaries(textNodes(element));
      onSetCaret(
        boundaries.length ? valueOffset(nearestBoundary(boundaries, event.clientX, event.clientY)) : value.length,
      );
    } else {
      onSetCaret(0);
    }
    if (!active) onActivate();
  };

  const caretMark = active ? <Caret /> : null;

  return (
    <div
      ref={root}
      role="textbox"
      tabIndex={0}
      aria-label={label}
      aria-describedby={describedBy}
      aria-placeholder={placeholder}
      className={`kb-field ${active ? 'kb-field-active' : ''} ${className ?? ''}`}
      onClick={tap}
      onFocus={() => {
        if (!active) onActivate();
      }}
    >
      {shown === '' ? (
        <>
          {caretMark}
          <span className="kb-field-placeholder">{placeholder}</span>
        </>
      ) : (
        <>
          {at > 0 && <span data-field-text="">{shown.slice(0, at)}</span>}
          {caretMark}
          {at < shown.length && <span data-field-text="">{shown.slice(at)}</span>}
        </>
      )}
    </div>
  );
}
