// Input rules of a touch kiosk: no context menu, no pinch zoom, and the fullscreen keys.

import type { NativeBridge } from '../native';

/**
 * Cancels the context menu and the moves of every touch with more than one finger; returns the
 * stop function. Pinch zoom is already off through `touch-action` in the theme. A listener that
 * may cancel touches makes the engine wait for the page before it scrolls, so the only such
 * listener (on touchmove) is there only while two or more fingers are down: one-finger scrolls
 * never wait for the page.
 */
export function startTouchHygiene(target: EventTarget): () => void {
  const cancel = (event: Event) => event.preventDefault();
  const blocking = { capture: true, passive: false };
  const watching = { capture: true, passive: true };
  let guarding = false;
  const multiTouchMove = (event: Event) => {
    if ((event as TouchEvent).touches.length > 1) event.preventDefault();
  };
  const guard = (on: boolean) => {
    if (on === guarding) return;
    guarding = on;
    if (on) target.addEventListener('touchmove', multiTouchMove, blocking);
    else target.removeEventListener('touchmove', multiTouchMove, blocking);
  };
  const fingers = (event: Event) => guard((event as TouchEvent).touches.length > 1);
  target.addEventListener('contextmenu', cancel, blocking);
  for (const type of ['touchstart', 'touchend', 'touchcancel']) target.addEventListener(type, fingers, watching);
  // WebKit's own pinch gesture events.
  target.addEventListener('gesturestart', cancel, blocking);
  return () => {
    guard(false);
    target.removeEventListener('contextmenu', cancel, blocking);
    for (const type of ['touchstart', 'touchend', 'touchcancel']) target.removeEventListener(type, fingers, watching);
    target.removeEventListener('gesturestart', cancel, blocking);
  };
}

/** Asks the shell for fullscreen on or off; outside it, or on failure, nothing changes. */
export function setFullscreen(bridge: NativeBridge, enabled: boolean): void {
  if (!bridge.isNative()) return;
  bridge.invoke('set_fullscreen', { enabled }).catch(() => {});
}

/**
 * Escape leaves fullscreen (once `guard` lets it, e.g. after the operator PIN) and F11 enters it
 * (its own action suppressed). Listens in the capture phase, so a screen that handles Escape
 * itself does not keep it from the window; returns the stop function.
 */
export function startFullscreenKeys(
  target: EventTarget,
  bridge: NativeBridge,
  guard: (action: () => void) => void = (action) => action(),
): () => void {
  const onKey = (event: Event) => {
    const { key } = event as KeyboardEvent;
    if (key === 'Escape') guard(() => setFullscreen(bridge, false));
    if (key === 'F11') {
      event.preventDefault();
      setFullscreen(bridge, true);
    }
  };
  target.addEventListener('keydown', onKey, { capture: true });
  return () => target.removeEventListener('keydown', onKey, { capture: true });
}
