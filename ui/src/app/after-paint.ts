/** Calls `drawn` after the next frame is painted: a task queued from the frame's callback runs after its paint. */
export function afterNextPaint(drawn: () => void): void {
  requestAnimationFrame(() => setTimeout(drawn, 0));
}
