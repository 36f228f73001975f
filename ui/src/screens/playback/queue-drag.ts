// The geometry of dragging queue rows to a new place. The rows are all one height and stacked
// without gaps, so their places follow from the first row's top, the height and the count, for a
// queue of any length and whether or not a row is built. Positions are in the list's content
// coordinates (0 at the top of the scrolled content, independent of scrolling); the finger is in
// viewport coordinates.

/** A finger that moved no further than this is a tap, not a drag. */
export const DRAG_THRESHOLD_PX = 6;
/** Height of the zones at the list's top and bottom edges that scroll it while dragging. */
export const EDGE_ZONE_PX = 56;
const EDGE_SPEED_PX = 24;
const EDGE_MIN_STEP_PX = 4;

/** Where the rows lie in the list's content. */
export interface RowLayout {
  /** The first row's top. */
  top: number;
  rowHeight: number;
  count: number;
}

/** What is remembered when a finger comes down on a row's handle. */
export interface DragStart {
  /** The queue indices that move, ascending. */
  group: number[];
  /** The row whose handle is held (it follows the finger). */
  index: number;
  startY: number;
  layout: RowLayout;
  scrollTop: number;
  /** The list's top edge in the viewport. */
  listTop: number;
}

/** The queue move a finished drag asks for. */
export interface DropMove {
  indices: number[];
  to: number;
}

/** The selected indices in ascending order when the held row is selected, else the row alone. */
export function dragGroup(selected: ReadonlySet<number>, index: number): number[] {
  return selected.has(index) ? [...selected].sort((a, b) => a - b) : [index];
}

/** Starts a drag, or gives null when the queue is too short to reorder. */
export function beginDrag(selected: ReadonlySet<number>, at: Omit<DragStart, 'group'>): DragStart | null {
  if (at.layout.count < 2 || at.index < 0 || at.index >= at.layout.count) return null;
  return { ...at, group: dragGroup(selected, at.index) };
}

export function movedPastThreshold(start: DragStart, fingerY: number): boolean {
  return Math.abs(fingerY - start.startY) > DRAG_THRESHOLD_PX;
}

/** How far the held row is drawn from its place: the finger's travel plus the scrolling since. */
export function dragOffset(start: DragStart, fingerY: number, scrollTop: number): number {
  return fingerY - start.startY + (scrollTop - start.scrollTop);
}

/** The first row whose middle lies below the finger, else the end of the list. */
export function dropIndex(start: DragStart, fingerY: number, scrollTop: number): number {
  const { top, rowHeight, count } = start.layout;
  const y = fingerY - start.listTop + scrollTop;
  const index = Math.floor((y - top - rowHeight / 2) / rowHeight) + 1;
  return Math.min(count, Math.max(0, index));
}

/** Where the drop line is drawn: the top of the row at the drop index, or under the last row. */
export function dropLineTop(layout: RowLayout, index: number): number {
  return layout.top + index * layout.rowHeight;
}

/**
 * The scroll step for one display frame while the finger is near an edge of the list: upwards
 * (negative) near the top, downwards near the bottom, faster the deeper into the zone; 0 between.
 */
export function edgeScrollStep(fingerY: number, viewTop: number, viewBottom: number): number {
  const speed = (distance: number) => {
    const depth = Math.min(EDGE_ZONE_PX, EDGE_ZONE_PX - Math.max(0, distance));
    return (depth / EDGE_ZONE_PX) * EDGE_SPEED_PX + EDGE_MIN_STEP_PX;
  };
  if (fingerY - viewTop < EDGE_ZONE_PX) return -speed(fingerY - viewTop);
  if (viewBottom - fingerY < EDGE_ZONE_PX) return speed(viewBottom - fingerY);
  return 0;
}

/** A scroll position kept between the top and the point where the last row's end shows. */
export function clampScroll(scrollTop: number, layout: RowLayout, viewHeight: number): number {
  const end = layout.count > 0 ? dropLineTop(layout, layout.count) : 0;
  return Math.min(Math.max(0, scrollTop), Math.max(0, end - viewHeight));
}

/** The move a released drag makes, or null when the finger never went past the threshold. */
export function finishDrag(start: DragStart, moved: boolean, fingerY: number, scrollTop: number): DropMove | null {
  if (!moved) return null;
  return { indices: start.group, to: dropIndex(start, fingerY, scrollTop) };
}
