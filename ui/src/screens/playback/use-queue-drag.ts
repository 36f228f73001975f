// Dragging queue rows by their handles. The finger's moves are drawn straight into the DOM (the
// held row's translation and the drop line); row places come from the list's row layout, so the
// drop place may lie among rows that are not built, and the held row stays built (the list keeps
// it in its rendered window) however far it travels. Near the list's edges the list scrolls on
// every display frame.

import { useEffect, useMemo, useRef, useState, type PointerEvent, type RefObject } from 'react';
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
  type RowLayout,
} from './queue-drag';

export interface QueueDragOptions {
  listRef: RefObject<HTMLElement | null>;
  dropLineRef: RefObject<HTMLElement | null>;
  /** Where the rows lie now, read when a finger comes down. */
  layout(): RowLayout;
  selected: ReadonlySet<number>;
  /** A released drag: the move to make (null when the finger stayed within the threshold). */
  onDrop(move: DropMove | null): void;
}

/** The pointer handlers of a row's drag handle; the same object for the life of the list. */
export interface QueueDragHandlers {
  down(index: number, event: PointerEvent<HTMLElement>): void;
  move(event: PointerEvent<HTMLElement>): void;
  up(event: PointerEvent<HTMLElement>): void;
  cancel(): void;
  /** True once for the tap that ends a drag: the row must not toggle its selection. */
  takeSwallowedTap(): boolean;
}

export interface QueueDrag {
  /** The moving group while a drag is on (for drawing the other members at half strength). */
  group: readonly number[] | null;
  /** The row whose handle is held. */
  heldIndex: number | null;
  handlers: QueueDragHandlers;
}

interface Session {
  start: DragStart;
  pointerId: number;
  fingerY: number;
  moved: boolean;
  frame: number;
}

/** The built row of queue entry `index`, if it is built. */
export function queueRowElement(list: HTMLElement | null, index: number): HTMLElement | null {
  return list?.querySelector<HTMLElement>(`[data-queue-index="${index}"]`) ?? null;
}

export function useQueueDrag(options: QueueDragOptions): QueueDrag {
  const latest = useRef(options);
  latest.current = options;
  const [shown, setShown] = useState<{ group: number[]; index: number } | null>(null);

  const handlers = useMemo(() => {
    let session: Session | null = null;
    let swallowTap = false;
    const list = () => latest.current.listRef.current;

    const paint = () => {
      const element = list();
      if (!session || !element) return;
      const { start, fingerY } = session;
      const held = queueRowElement(element, start.index);
      if (held) held.style.transform = `translateY(${dragOffset(start, fingerY, element.scrollTop)}px)`;
      const line = latest.current.dropLineRef.current;
      if (line) {
        line.style.display = 'block';
        line.style.transform = `translateY(${dropLineTop(start.layout, dropIndex(start, fingerY, element.scrollTop))}px)`;
      }
    };

    const edgeScroll = () => {
      const element = list();
      if (!session || !element) return;
      session.frame = requestAnimationFrame(edgeScroll);
      const box = element.getBoundingClientRect();
      const step = edgeScrollStep(session.fingerY, box.top, box.bottom);
      if (step === 0) return;
      const next = clampScroll(element.scrollTop + step, session.start.layout, element.clientHeight);
      if (next === element.scrollTop) return;
      element.scrollTop = next;
      paint();
    };

    /** Ends the drag's drawing: the held row goes back and the drop line hides. */
    const end = () => {
      if (!session) return;
      cancelAnimationFrame(session.frame);
      const held = queueRowElement(list(), session.start.index);
      if (held) held.style.transform = '';
      const line = latest.current.dropLineRef.current;
      if (line) line.style.display = 'none';
      session = null;
      setShown(null);
    };

    const handlers: QueueDragHandlers & { end(): void } = {
      end,
      down(index, event) {
        const element = list();
        if (!element || session) return;
        event.preventDefault();
        const start = beginDrag(latest.current.selected, {
          index,
          startY: event.clientY,
          scrollTop: element.scrollTop,
          listTop: element.getBoundingClientRect().top,
          layout: latest.current.layout(),
        });
        if (!start) return;
        try {
          event.currentTarget.setPointerCapture(event.pointerId);
        } catch {
          // Without capture the moves still arrive while the finger stays on the handle.
        }
        session = { start, pointerId: event.pointerId, fingerY: event.clientY, moved: false, frame: 0 };
        setShown({ group: start.group, index });
      },
      move(event) {
        if (!session || event.pointerId !== session.pointerId) return;
        session.fingerY = event.clientY;
        if (!session.moved && movedPastThreshold(session.start, event.clientY)) {
          session.moved = true;
          session.frame = requestAnimationFrame(edgeScroll);
        }
        paint();
      },
      up(event) {
        const element = list();
        if (!session || !element || event.pointerId !== session.pointerId) return;
        const move = finishDrag(session.start, session.moved, event.clientY, element.scrollTop);
        if (session.moved) swallowTap = true;
        end();
        latest.current.onDrop(move);
      },
      cancel: end,
      takeSwallowedTap() {
        const swallowed = swallowTap;
        swallowTap = false;
        return swallowed;
      },
    };
    return handlers;
  }, []);

  // A drag still on when the list goes away stops its edge scrolling.
  useEffect(() => () => handlers.end(), [handlers]);

  return { group: shown?.group ?? null, heldIndex: shown?.index ?? null, handlers };
}
