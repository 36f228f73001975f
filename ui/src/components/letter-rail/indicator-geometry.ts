// Geometry of the slim scroll indicator: the thumb's size and place, and how far a thumb drag
// scrolls the page.

export interface ScrollMetrics {
  scrollTop: number;
  scrollHeight: number;
  visibleHeight: number;
}

export const MIN_THUMB = 28;

/** The content is taller than the page (by more than a pixel): the indicator shows. */
export function isScrollable(metrics: ScrollMetrics): boolean {
  return metrics.scrollHeight > metrics.visibleHeight + 1;
}

export function thumbHeight(metrics: ScrollMetrics, railHeight: number): number {
  if (metrics.scrollHeight <= 0) return MIN_THUMB;
  return Math.max(MIN_THUMB, (metrics.visibleHeight / metrics.scrollHeight) * railHeight);
}

export function thumbTop(metrics: ScrollMetrics, railHeight: number): number {
  const maxScroll = metrics.scrollHeight - metrics.visibleHeight;
  const fraction = maxScroll > 0 ? metrics.scrollTop / maxScroll : 0;
  const room = Math.max(0, railHeight - thumbHeight(metrics, railHeight));
  return Math.min(room, Math.max(0, fraction * room));
}

/** Scroll pixels per pixel of thumb travel. */
export function dragRatio(metrics: ScrollMetrics, railHeight: number): number {
  const maxScroll = Math.max(0, metrics.scrollHeight - metrics.visibleHeight);
  const travel = Math.max(40, Math.max(40, railHeight) - thumbHeight(metrics, railHeight));
  return maxScroll / travel;
}
