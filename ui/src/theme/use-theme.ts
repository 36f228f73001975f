// Keeps the page's colour variables on the operator's colours (or cycling, in Rainbow mode) and
// hands the same colours to the guest page through the shell.

import { useEffect } from 'react';
import { autoDjColour, themeDeclarations } from '../engine/preferences';
import type { NativeBridge } from '../native';
import type { Preferences } from '../engine/types';
import { applyVariables, themeVariables } from './colours';
import { rainbowStepper } from './rainbow';

/** Sends the theme text to the shell; outside it, or when it fails, nothing happens. */
export function sendTheme(bridge: NativeBridge, declarations: string): void {
  if (!bridge.isNative()) return;
  bridge.invoke('set_theme', { vars: declarations }).catch(() => {});
}

export function useTheme(prefs: Preferences, bridge: NativeBridge, root: HTMLElement = document.documentElement): void {
  const { accentColor, autoDjColor, djMatchesAccent, rainbowMode, rainbowSpeedSec } = prefs;
  useEffect(() => {
    const colours = { accentColor, autoDjColor, djMatchesAccent };
    applyVariables(root, themeVariables(colours));
    if (rainbowMode !== true) {
      sendTheme(bridge, themeDeclarations(colours));
      return undefined;
    }
    const step = rainbowStepper({
      speedSec: typeof rainbowSpeedSec === 'number' ? rainbowSpeedSec : 1,
      dj: autoDjColour(colours),
      paint: (variables) => applyVariables(root, variables),
      send: (declarations) => sendTheme(bridge, declarations),
    });
    let frame = requestAnimationFrame(function onFrame(now) {
      step(now);
      frame = requestAnimationFrame(onFrame);
    });
    return () => cancelAnimationFrame(frame);
  }, [accentColor, autoDjColor, djMatchesAccent, rainbowMode, rainbowSpeedSec, bridge, root]);
}
