// Marks a horizontally scrolling strip with where more of it lies hidden ("start", "end" or
// "both" in data-overflow), so its style can fade that edge as a cue; the strip is re-measured
// when it scrolls or changes size.

import { useEffect, type RefObject } from 'react';

export function overflowSides(scrollLeft: number, scrollWidth: number, clientWidth: number): string {
  const start = scrollLeft > 1;
  const end = scrollLeft + clientWidth < scrollWidth - 1;
  return start && end ? 'both' : start ? 'start' : end ? 'end' : 'none';
}

export function useOverflowCue(ref: RefObject<HTMLElement | null>, changes: unknown): void {
  useEffect(() => {
    const strip = ref.current;
    if (!strip) return undefined;
    const mark = () => {
      strip.dataset.overflow = overflowSides(strip.scrollLeft, strip.scrollWidth, strip.clientWidth);
    };
    mark();
    strip.addEventListener('scroll', mark, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(mark);
    resize?.observe(strip);
    return () => {
      strip.removeEventListener('scroll', mark);
      resize?.disconnect();
    };
  }, [ref, changes]);
}
