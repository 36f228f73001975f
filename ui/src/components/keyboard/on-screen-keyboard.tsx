// The touch keyboard under every text entry. It only reports keys; the caller edits its own text.
// Shift is one-shot and symbol mode toggles; both start off, so callers give the keyboard a new
// React `key` whenever another field becomes active to start it afresh.

import { ArrowBigUp, CornerDownLeft, Delete } from 'lucide-react';
import { useEffect, useState, type MouseEvent } from 'react';
import { INITIAL_MODE, keyChar, keyRows, pressKey, type KeyDef, type KeyboardMode } from './keyboard-layout';
import { usePreferences } from '../../hooks/use-preferences';
import './keyboard.css';

export interface OnScreenKeyboardProps {
  onKey(char: string): void;
  onBackspace(): void;
  onEnter(): void;
  onShift?(): void;
  disabled?: boolean;
}

// Keys never take focus: a physical Enter or Space must not "press" the last tapped key.
const keepFocus = (event: MouseEvent) => event.preventDefault();

function keyLabel(key: KeyDef, mode: KeyboardMode) {
  switch (key.kind) {
    case 'shift':
      return <ArrowBigUp aria-hidden="true" />;
    case 'backspace':
      return <Delete aria-hidden="true" />;
    case 'enter':
      return <CornerDownLeft aria-hidden="true" />;
    default:
      return keyName(key, mode);
  }
}

function keyName(key: KeyDef, mode: KeyboardMode): string {
  switch (key.kind) {
    case 'char':
      return key.label ?? keyChar(key.char, mode);
    case 'mode':
      return key.label;
    case 'shift':
      return 'Shift';
    case 'backspace':
      return 'Backspace';
    case 'enter':
      return 'Enter';
  }
}

export function OnScreenKeyboard({ onKey, onBackspace, onEnter, onShift, disabled = false }: OnScreenKeyboardProps) {
  const shown = usePreferences().touchKeyboard;
  const [mode, setMode] = useState<KeyboardMode>(INITIAL_MODE);

  useEffect(() => {
    if (!shown) return undefined;
    const release = (event: KeyboardEvent) => {
      if (event.key === 'Shift') setMode((current) => (current.shift ? { ...current, shift: false } : current));
    };
    window.addEventListener('keyup', release);
    return () => window.removeEventListener('keyup', release);
  }, [shown]);

  if (!shown) return null;

  const press = (key: KeyDef) => {
    if (disabled) return;
    const outcome = pressKey(key, mode);
    setMode(outcome.mode);
    if (outcome.typed !== undefined) onKey(outcome.typed);
    if (outcome.action === 'backspace') onBackspace();
    else if (outcome.action === 'enter') onEnter();
    else if (outcome.action === 'shift') onShift?.();
  };

  return (
    <div
      className={`kb ${disabled ? 'kb-disabled' : ''}`}
      role="group"
      aria-label="On-screen keyboard"
      aria-disabled={disabled || undefined}
    >
      {keyRows(mode).map((row, rowIndex) => (
        <div className="kb-row" key={rowIndex}>
          {row.map((key, keyIndex) => (
            <button
              key={keyIndex}
              type="button"
              tabIndex={-1}
              disabled={disabled}
              className={[
                'kb-key',
                key.wide ? 'kb-wide' : '',
                key.kind !== 'char' ? 'kb-function' : '',
                key.kind === 'shift' && mode.shift ? 'kb-shift-on' : '',
              ].join(' ')}
              aria-label={keyName(key, mode)}
              aria-pressed={key.kind === 'shift' ? mode.shift : undefined}
              onMouseDown={keepFocus}
              onClick={() => press(key)}
            >
              {keyLabel(key, mode)}
            </button>
          ))}
        </div>
      ))}
    </div>
  );
}
