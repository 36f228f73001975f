// Type-ahead for alphabetical lists on kiosks with a physical keyboard: typing the first letters
// of a name jumps to it. Returns the buffer, which the page shows while it is not empty.

import { useEffect, useRef, useState, type RefObject } from 'react';
import { TYPE_AHEAD_CLEAR_MS, findPrefix, typeAheadStep } from './type-ahead';

export interface TypeAheadOptions<T> {
  /** The page element: keys are ignored while it is not displayed. */
  pageRef: RefObject<HTMLElement | null>;
  items: readonly T[];
  nameOf: (item: T) => string;
  /** Called with the index of the first item whose name starts with the typed text. */
  onJump: (index: number) => void;
  enabled: boolean;
  /** Keys are ignored while this says so (for example while a dialog is open). */
  guard?: () => boolean;
}

/** Displayed means laid out: no layout box when it or an ancestor is hidden. */
export function isDisplayed(element: HTMLElement | null): boolean {
  return element !== null && element.isConnected && !element.closest('[hidden]') && element.getClientRects().length > 0;
}

function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target.isContentEditable;
}

export function useTypeAhead<T>(options: TypeAheadOptions<T>): string {
  const [buffer, setBuffer] = useState('');
  const latest = useRef({ options, buffer });
  latest.current = { options, buffer };

  useEffect(() => {
    if (!options.enabled) {
      setBuffer('');
      return undefined;
    }
    let clearTimer: ReturnType<typeof setTimeout> | undefined;
    const onKey = (event: KeyboardEvent) => {
      const { options: current, buffer: typed } = latest.current;
      if (!isDisplayed(current.pageRef.current) || isTextEntry(event.target)) return;
      if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return;
      if (current.guard?.()) return;
      const step = typeAheadStep(typed, event.key);
      if (step.kind === 'ignore') return;
      latest.current.buffer = step.buffer;
      setBuffer(step.buffer);
      clearTimeout(clearTimer);
      if (event.key === 'Escape') return;
      clearTimer = setTimeout(() => {
        latest.current.buffer = '';
        setBuffer('');
      }, TYPE_AHEAD_CLEAR_MS);
      if (!step.appended) return;
      event.preventDefault();
      const index = findPrefix(current.items, current.nameOf, step.buffer);
      if (index >= 0) current.onJump(index);
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      clearTimeout(clearTimer);
    };
  }, [options.enabled]);

  return buffer;
}
