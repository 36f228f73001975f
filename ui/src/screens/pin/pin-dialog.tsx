// The PIN keypad: a modal layer with a row of dots, a line for the shell's answer and a keypad
// sized for fingers. Physical digits, Backspace, Enter and Escape work too, and go nowhere else
// while it is open.

import { Delete } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { PIN_MAX_DIGITS, applyPinKey, keyboardPinAction, type PinDigit, type PinKey } from './pin-entry';
import './pin.css';

const DIGITS: PinDigit[] = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];
const MIN_DIGITS = 4;

export interface PinDialogProps {
  title: string;
  lead?: string;
  /** The line under the dots: the last refusal, or what to do next. */
  message: string;
  /** Called with the digits; the entry is emptied when it settles. */
  onSubmit: (pin: string) => Promise<void> | void;
  onCancel: () => void;
}

export function PinDialog({ title, lead, message, onSubmit, onCancel }: PinDialogProps) {
  const [digits, setDigits] = useState('');
  const [busy, setBusy] = useState(false);

  const press = (key: PinKey) => {
    if (!busy) setDigits((current) => applyPinKey(current, key));
  };
  const submit = async () => {
    if (busy || digits.length < MIN_DIGITS) return;
    setBusy(true);
    try {
      await onSubmit(digits);
    } finally {
      setBusy(false);
      setDigits('');
    }
  };

  const keys = useRef<(event: KeyboardEvent) => void>(() => {});
  keys.current = (event) => {
    const action = keyboardPinAction(event.key);
    if (!action) return;
    event.preventDefault();
    event.stopPropagation();
    if (action.kind === 'key') press(action.key);
    else if (action.kind === 'submit') void submit();
    else onCancel();
  };
  useEffect(() => {
    const listener = (event: KeyboardEvent) => keys.current(event);
    window.addEventListener('keydown', listener, { capture: true });
    return () => window.removeEventListener('keydown', listener, { capture: true });
  }, []);

  return (
    <div className="pin-layer" role="dialog" aria-modal="true" aria-label={title}>
      <div className="pin-box">
        <h2 className="pin-title">{title}</h2>
        {lead && <p className="pin-lead">{lead}</p>}
        <div className="pin-dots" role="status" aria-label={`${digits.length} digits entered`}>
          {Array.from({ length: PIN_MAX_DIGITS }, (_, i) => (
            <span key={i} className={`pin-dot${i < digits.length ? ' pin-dot-on' : ''}`} />
          ))}
        </div>
        <p className="pin-message" role="alert">
          {busy ? 'Checking…' : message}
        </p>
        <div className="pin-keypad">
          {DIGITS.map((digit) => (
            <button key={digit} type="button" className="pin-key" disabled={busy} onClick={() => press(digit)}>
              {digit}
            </button>
          ))}
          <button type="button" className="pin-key pin-key-small" disabled={busy} onClick={() => press('clear')}>
            Clear
          </button>
          <button type="button" className="pin-key" disabled={busy} onClick={() => press('0')}>
            0
          </button>
          <button
            type="button"
            className="pin-key"
            aria-label="Delete last digit"
            disabled={busy}
            onClick={() => press('back')}
          >
            <Delete aria-hidden="true" />
          </button>
        </div>
        <div className="pin-actions">
          <button type="button" className="action-button pin-cancel" onClick={onCancel}>
            Cancel
          </button>
          <button
            type="button"
            className="action-button pin-ok"
            disabled={busy || digits.length < MIN_DIGITS}
            onClick={() => void submit()}
          >
            OK
          </button>
        </div>
      </div>
    </div>
  );
}
