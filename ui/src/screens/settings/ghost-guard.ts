// The settings panel's ghost-tap guard: the finger that opened a screen lifts over the control
// that screen puts under it, and that release must not act.

export const GHOST_TAP_MS = 350;

/**
 * Whether a click or pointer release at `now` is swallowed, `shownAt` being when the current
 * screen appeared. Keyboard-made clicks (detail 0) always pass.
 */
export function isGhostTap(event: { type: string; detail: number }, now: number, shownAt: number): boolean {
  if (now - shownAt >= GHOST_TAP_MS) return false;
  return !(event.type === 'click' && event.detail === 0);
}
