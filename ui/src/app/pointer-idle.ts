// Hides the mouse pointer after 8 s without mouse or keyboard activity. Touch and pen contacts
// neither show it nor restart the wait, so a touch kiosk never flashes a pointer.

import type { Clock, TimerId } from '../engine/clock';

export const POINTER_IDLE_MS = 8000;
export const CURSOR_IDLE_CLASS = 'cursor-idle';

const EVENTS = ['pointermove', 'pointerdown', 'pointerup', 'keydown', 'wheel'] as const;

/** Whether an event counts as mouse or keyboard activity. */
export function showsPointer(event: Pick<Event, 'type'> & { pointerType?: string }): boolean {
  if (event.type.startsWith('pointer')) return event.pointerType === 'mouse';
  return true;
}

/** Starts the pointer timer on `target`, marking `body`; returns the stop function. */
export function startPointerHiding(target: EventTarget, body: HTMLElement, clock: Clock): () => void {
  let timer: TimerId | undefined;
  const restart = () => {
    clock.clearTimeout(timer);
    timer = clock.setTimeout(() => body.classList.add(CURSOR_IDLE_CLASS), POINTER_IDLE_MS);
  };
  const onEvent = (event: Event) => {
    if (!showsPointer(event as PointerEvent)) return;
    body.classList.remove(CURSOR_IDLE_CLASS);
    restart();
  };
  const options = { capture: true, passive: true };
  for (const type of EVENTS) target.addEventListener(type, onEvent, options);
  restart();
  return () => {
    clock.clearTimeout(timer);
    body.classList.remove(CURSOR_IDLE_CLASS);
    for (const type of EVENTS) target.removeEventListener(type, onEvent, options);
  };
}
