// Type-ahead for alphabetical lists on kiosks with a physical keyboard: typing the first letters
// of a name jumps to it. Returns the buffer, which the page shows while it is not empty.

import { useEffect, useRef, useState, type RefObject } from 'react';
import { typedKey } from '../keyboard/form-keys';
import { useKeyOwner } from '../keys/use-key-owner';
import { TYPE_AHEAD_CLEAR_MS, findPrefix, typeAheadStep } from './type-ahead';

export interface TypeAheadOptions<T> {
  /** The page element: keys are ignored while it is not displayed. */
  pageRef: RefObject<HTMLElement | null>;
  items: readonly T[];
  nameOf: (item: T) => string;
  /** Called with the index of the first item whose name starts with the typed text. */
  onJump: (index: number) => void;
  /** Off while the page is hidden (a page kept alive while another is shown holds no keys). */
  enabled: boolean;
}

/** Displayed means laid out: no layout box when it or an ancestor is hidden. */
export function isDisplayed(element: HTMLElement | null): boolean {
  return element !== null && element.isConnected && !element.closest('[hidden]') && element.getClientRects().length > 0;
}

export function useTypeAhead<T>(options: TypeAheadOptions<T>): string {
  const [buffer, setBuffer] = useState('');
  const typed = useRef('');
  const clearTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const listening = options.enabled;

  const show = (next: string) => {
    typed.current = next;
    setBuffer(next);
  };

  useEffect(() => {
    if (!listening) show('');
    return () => clearTimeout(clearTimer.current);
  }, [listening]);

  useKeyOwner(
    {
      onKey: (event) => {
        if (!isDisplayed(options.pageRef.current)) return;
        const key = typedKey(event);
        if (!key) return;
        const step = typeAheadStep(typed.current, event.key);
        if (step.kind === 'ignore') return;
        show(step.buffer);
        clearTimeout(clearTimer.current);
        if (key.kind === 'escape') return;
        clearTimer.current = setTimeout(() => show(''), TYPE_AHEAD_CLEAR_MS);
        if (!step.appended) return;
        event.preventDefault();
        const index = findPrefix(options.items, options.nameOf, step.buffer);
        if (index >= 0) options.onJump(index);
      },
    },
    { enabled: listening },
  );

  return buffer;
}
