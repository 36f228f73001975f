// Page-wide input behaviours that run from the interface's start: the pointer hides when the
// mouse rests, touch gestures cannot zoom or open menus, and the fullscreen keys work.

import { useEffect } from 'react';
import { startFullscreenKeys, startTouchHygiene } from './kiosk-input';
import { startPointerHiding } from './pointer-idle';
import type { Services } from './services';

export function useKioskInput(services: Services): void {
  const { bridge, clock, operatorGate } = services;
  useEffect(() => {
    const stops = [
      startPointerHiding(window, document.body, clock),
      startTouchHygiene(window),
      startFullscreenKeys(window, bridge, (leave) => void operatorGate.request(leave)),
    ];
    return () => stops.forEach((stop) => stop());
  }, [bridge, clock, operatorGate]);
}
