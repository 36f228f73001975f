// Dragging queue rows by their handles. The finger's moves are drawn straight into the DOM (the
// held row's translation and the drop line), using the row positions measured when the finger
// came down; near the list's edges the list scrolls on every display frame.

import { useEffect, useRef, useState, type PointerEvent, type RefObject } from 'react';
import {
  beginDrag,
  clampScroll,
  dragOffset,
  dropIndex,
  dropLineTop,
  edgeScrollStep,
  finishDrag,
  movedPastThreshold,
  type DragStart,
  type DropMove,
} from './queue-drag';

export interface QueueDragOptions {
  listRef: RefObject<HTMLElement | null>;
  dropLineRef: RefObject<HTMLElement | null>;
  queueLength: number;
  selected: ReadonlySet<number>;
  /** A released drag: the move to make (null when the finger stayed within the threshold). */
  onDrop(move: DropMove | null): void;
}

export interface QueueDrag {
  /** The moving group while a drag is on (for drawing the other members at half strength). */
  group: readonly number[] | null;
  /** The row whose handle is held. */
  heldIndex: number | null;
  handleProps(index: number): {
    onPointerDown(event: PointerEvent<HTMLElement>): void;
    onPointerMove(event: PointerEvent<HTMLElement>): void;
    onPointerUp(event: PointerEvent<HTMLElement>): void;
    onPointerCancel(): void;
  };
  /** True once for the tap that ends a drag: the row must not toggle its selection. */
  takeSwallowedTap(): boolean;
}

interface Session {
  start: DragStart;
  pointerId: number;
  fingerY: number;
  moved: boolean;
  frame: number;
}

const ROW_SELECTOR = '[data-queue-row]';

export function useQueueDrag({ listRef, dropLineRef, queueLength, selected, onDrop }: QueueDragOptions): QueueDrag {
  const session = useRef<Session | null>(null);
  const swallowTap = useRef(false);
  const [shown, setShown] = useState<{ group: number[]; index: number } | null>(null);

  const rows = () => Array.from(listRef.current?.querySelectorAll<HTMLElement>(ROW_SELECTOR) ?? []);

  const paint = () => {
    const active = session.current;
    const list = listRef.current;
    if (!active || !list) return;
    const { start, fingerY } = active;
    const held = rows()[start.index];
    if (held) held.style.transform = `translateY(${dragOffset(start, fingerY, list.scrollTop)}px)`;
    const line = dropLineRef.current;
    if (line) {
      line.style.display = 'block';
      line.style.transform = `translateY(${dropLineTop(start.rows, dropIndex(start, fingerY, list.scrollTop))}px)`;
    }
  };

  const edgeScroll = () => {
    const active = session.current;
    const list = listRef.current;
    if (!active || !list) return;
    active.frame = requestAnimationFrame(edgeScroll);
    const box = list.getBoundingClientRect();
    const step = edgeScrollStep(active.fingerY, box.top, box.bottom);
    if (step === 0) return;
    const next = clampScroll(list.scrollTop + step, active.start.rows, list.clientHeight);
    if (next === list.scrollTop) return;
    list.scrollTop = next;
    paint();
  };

  /** Ends the drag's drawing: the held row goes back and the drop line hides. */
  const end = () => {
    const active = session.current;
    if (!active) return;
    cancelAnimationFrame(active.frame);
    const held = rows()[active.start.index];
    if (held) held.style.transform = '';
    if (dropLineRef.current) dropLineRef.current.style.display = 'none';
    session.current = null;
    setShown(null);
  };

  // A drag still on when the panel goes away stops its edge scrolling.
  const endRef = useRef(end);
  endRef.current = end;
  useEffect(() => () => endRef.current(), []);

  const handleProps = (index: number) => ({
    onPointerDown(event: PointerEvent<HTMLElement>) {
      const list = listRef.current;
      if (!list || session.current) return;
      event.preventDefault();
      const box = list.getBoundingClientRect();
      const scrollTop = list.scrollTop;
      const start = beginDrag(queueLength, selected, {
        index,
        startY: event.clientY,
        scrollTop,
        listTop: box.top,
        rows: rows().map((row) => {
          const rect = row.getBoundingClientRect();
          return { top: rect.top - box.top + scrollTop, bottom: rect.bottom - box.top + scrollTop };
        }),
      });
      if (!start) return;
      try {
        event.currentTarget.setPointerCapture(event.pointerId);
      } catch {
        // Without capture the moves still arrive while the finger stays on the handle.
      }
      session.current = { start, pointerId: event.pointerId, fingerY: event.clientY, moved: false, frame: 0 };
      setShown({ group: start.group, index });
    },
    onPointerMove(event: PointerEvent<HTMLElement>) {
      const active = session.current;
      if (!active || event.pointerId !== active.pointerId) return;
      active.fingerY = event.clientY;
      if (!active.moved && movedPastThreshold(active.start, event.clientY)) {
        active.moved = true;
        active.frame = requestAnimationFrame(edgeScroll);
      }
      paint();
    },
    onPointerUp(event: PointerEvent<HTMLElement>) {
      const active = session.current;
      const list = listRef.current;
      if (!active || !list || event.pointerId !== active.pointerId) return;
      const move = finishDrag(active.start, active.moved, event.clientY, list.scrollTop);
      if (active.moved) swallowTap.current = true;
      end();
      onDrop(move);
    },
    onPointerCancel() {
      end();
    },
  });

  return {
    group: shown?.group ?? null,
    heldIndex: shown?.index ?? null,
    handleProps,
    takeSwallowedTap() {
      const swallowed = swallowTap.current;
      swallowTap.current = false;
      return swallowed;
    },
  };
}
