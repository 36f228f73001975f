// Where a tap on a text field puts the caret: the character boundary drawn nearest to the tap.
// Boundaries are measured from the rendered characters, so wrapped lines work too.

export interface Boundary {
  /** The caret position (0..length). */
  index: number;
  x: number;
  top: number;
  bottom: number;
}

/**
 * The caret position nearest to a tap: on the text line at the tap's height (the nearest line when
 * the tap is above or below all of them), the boundary with the closest x. No boundaries give 0.
 */
export function nearestBoundary(boundaries: readonly Boundary[], x: number, y: number): number {
  if (boundaries.length === 0) return 0;
  const lineDistance = (b: Boundary) => (y < b.top ? b.top - y : y > b.bottom ? y - b.bottom : 0);
  const closestLine = Math.min(...boundaries.map(lineDistance));
  let best: Boundary | undefined;
  for (const boundary of boundaries) {
    if (lineDistance(boundary) !== closestLine) continue;
    if (!best || Math.abs(boundary.x - x) < Math.abs(best.x - x)) best = boundary;
  }
  return best!.index;
}

/**
 * Each character's left edge and right edge as boundaries, read from the given text nodes (in
 * order, together holding the field's shown text).
 */
export function measureBoundaries(nodes: readonly Text[]): Boundary[] {
  const boundaries: Boundary[] = [];
  let index = 0;
  for (const node of nodes) {
    const range = node.ownerDocument.createRange();
    for (let offset = 0; offset < node.length; offset++, index++) {
      range.setStart(node, offset);
      range.setEnd(node, offset + 1);
      const rects = typeof range.getClientRects === 'function' ? [...range.getClientRects()] : [];
      const first = rects[0];
      const last = rects[rects.length - 1];
      if (!first || !last) continue;
      boundaries.push({ index, x: first.left, top: first.top, bottom: first.bottom });
      boundaries.push({ index: index + 1, x: last.right, top: last.top, bottom: last.bottom });
    }
  }
  return boundaries;
}
