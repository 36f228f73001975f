// Stops a page's own scrolling while a rail gesture drives it, and gives it back on release, and
// also when the rail goes away mid-gesture (the page switched rail kinds under the finger).

import { useCallback, useEffect, useRef } from 'react';

export function useScrollLock(scroller: HTMLElement | null): { lock(): void; release(): void } {
  const saved = useRef<{ scroller: HTMLElement; overflowY: string } | null>(null);

  const release = useCallback(() => {
    const locked = saved.current;
    if (!locked) return;
    locked.scroller.style.overflowY = locked.overflowY;
    saved.current = null;
  }, []);

  const lock = useCallback(() => {
    if (!scroller || saved.current) return;
    saved.current = { scroller, overflowY: scroller.style.overflowY };
    scroller.style.overflowY = 'hidden';
  }, [scroller]);

  useEffect(() => release, [scroller, release]);

  return { lock, release };
}
