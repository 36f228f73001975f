// The slim scroll indicator of pages without a letter rail: a faint track on the right edge and
// an accent thumb that follows the page's scrolling and can be dragged. Position updates go
// straight to the DOM; React only mounts the pieces.

import { useEffect, useRef, type PointerEvent } from 'react';
import { dragRatio, isScrollable, thumbHeight, thumbTop, type ScrollMetrics } from './indicator-geometry';
import { useScrollLock } from './use-scroll-lock';

interface Drag {
  pointerId: number;
  startY: number;
  startTop: number;
  ratio: number;
}

function metricsOf(scroller: HTMLElement): ScrollMetrics {
  return { scrollTop: scroller.scrollTop, scrollHeight: scroller.scrollHeight, visibleHeight: scroller.clientHeight };
}

export function ScrollIndicator({ scroller }: { scroller: HTMLElement | null }) {
  const railRef = useRef<HTMLDivElement>(null);
  const thumbRef = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const scrollLock = useScrollLock(scroller);

  useEffect(() => {
    const rail = railRef.current;
    if (!scroller || !rail) return undefined;
    // Sizes are read when something is resized; a scroll reads only the scroll position, so
    // scrolling never makes the engine lay the page out early.
    let metrics = metricsOf(scroller);
    let railHeight = rail.clientHeight;
    const place = () => {
      const thumb = thumbRef.current;
      if (thumb) thumb.style.transform = `translateY(${thumbTop(metrics, railHeight)}px)`;
    };
    const resize = () => {
      metrics = metricsOf(scroller);
      railHeight = rail.clientHeight;
      rail.classList.toggle('rail-indicator-on', isScrollable(metrics));
      if (thumbRef.current) thumbRef.current.style.height = `${thumbHeight(metrics, railHeight)}px`;
      place();
    };
    const scroll = () => {
      metrics = { ...metrics, scrollTop: scroller.scrollTop };
      place();
    };
    resize();
    scroller.addEventListener('scroll', scroll, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(resize);
    observer?.observe(scroller);
    observer?.observe(rail);
    for (const child of scroller.children) observer?.observe(child);
    return () => {
      scroller.removeEventListener('scroll', scroll);
      observer?.disconnect();
    };
  }, [scroller]);

  const onDown = (event: PointerEvent<HTMLDivElement>) => {
    const rail = railRef.current;
    if (!scroller || !rail) return;
    event.preventDefault();
    const metrics = metricsOf(scroller);
    drag.current = {
      pointerId: event.pointerId,
      startY: event.clientY,
      startTop: metrics.scrollTop,
      ratio: dragRatio(metrics, rail.clientHeight),
    };
    scrollLock.lock();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    rail.classList.add('rail-indicator-dragging');
  };

  const onMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || !scroller || current.pointerId !== event.pointerId) return;
    const maxScroll = Math.max(0, scroller.scrollHeight - scroller.clientHeight);
    const top = current.startTop + (event.clientY - current.startY) * current.ratio;
    scroller.scrollTop = Math.min(maxScroll, Math.max(0, top));
  };

  const onUp = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    scrollLock.release();
    drag.current = null;
    railRef.current?.classList.remove('rail-indicator-dragging');
  };

  return (
    <div ref={railRef} className="rail-indicator" data-testid="scroll-indicator" aria-hidden="true">
      <div className="rail-track" />
      <div
        ref={thumbRef}
        className="rail-thumb"
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onPointerCancel={onUp}
      />
    </div>
  );
}
