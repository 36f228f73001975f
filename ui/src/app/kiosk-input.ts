// Input rules of a touch kiosk: no context menu, no pinch zoom, and the fullscreen keys.

import type { NativeBridge } from '../native';

/** Cancels the context menu and every touch with more than one finger; returns the stop function. */
export function startTouchHygiene(target: EventTarget): () => void {
  const cancel = (event: Event) => event.preventDefault();
  const multiTouch = (event: Event) => {
    if ((event as TouchEvent).touches.length > 1) event.preventDefault();
  };
  const options = { capture: true, passive: false };
  target.addEventListener('contextmenu', cancel, options);
  target.addEventListener('touchstart', multiTouch, options);
  target.addEventListener('touchmove', multiTouch, options);
  // WebKit's own pinch gesture events.
  target.addEventListener('gesturestart', cancel, options);
  return () => {
    target.removeEventListener('contextmenu', cancel, options);
    target.removeEventListener('touchstart', multiTouch, options);
    target.removeEventListener('touchmove', multiTouch, options);
    target.removeEventListener('gesturestart', cancel, options);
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
