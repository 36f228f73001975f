// Whether something on the page is being scrolled faster than anyone can look at what passes.
// Covers wait while it is: during a fling every tile that enters the virtualised lists would
// otherwise request, fetch and decode its cover, though it has left the screen again before the
// picture arrives.
//
// One passive capturing scroll listener on the document follows the box last scrolled. The
// scroll counts as fast while that box moved more than FAST_SCREENS_PER_SECOND window heights a
// second between its first scroll event of the last SPEED_WINDOW_MS and now: judged at every
// scroll event and, while it is fast, at every animation frame, so that it ends as the scroll
// slows down or stops. The window smooths out uneven input (a busy machine hands the page its
// wheel or touch moves in bursts), and a single jump, such as the letter rail's, is never fast.

/**
 * Faster than this nothing stays in view for half a second (1600 px/s in an 800 px window); a
 * slow drag and the end of a fling are slower.
 */
export const FAST_SCREENS_PER_SECOND = 2;

/** The speed is taken over this long: after a fling stops dead, covers are asked about 0.2 s later. */
export const SPEED_WINDOW_MS = 250;

export interface ScrollSpeed {
  isFast(): boolean;
  /** Calls `listener` whenever `isFast()` changes; returns the unsubscribe function. */
  subscribe(listener: () => void): () => void;
}

/** What the watch needs of the window: its clock and its animation frames. */
export interface FrameWindow {
  innerHeight: number;
  performance: { now(): number };
  requestAnimationFrame(callback: () => void): unknown;
}

export function watchScrollSpeed(doc: Document, win: FrameWindow): ScrollSpeed {
  const listeners = new Set<() => void>();
  let fast = false;
  let box: Element | null = null;
  // The box's scroll events of the last SPEED_WINDOW_MS.
  let moves: { at: number; top: number }[] = [];
  let frameAsked = false;

  const judge = (now: number) => {
    moves = moves.filter((move) => move.at > now - SPEED_WINDOW_MS);
    const first = moves[0];
    const last = moves[moves.length - 1];
    const screensPerSecond = moves.length > 1 && now > first.at ? (Math.abs(last.top - first.top) / win.innerHeight / (now - first.at)) * 1000 : 0;
    const value = screensPerSecond > FAST_SCREENS_PER_SECOND;
    if (value !== fast) {
      fast = value;
      for (const listener of [...listeners]) listener();
    }
    if (fast && !frameAsked) {
      frameAsked = true;
      win.requestAnimationFrame(onFrame);
    }
  };
  const onFrame = () => {
    frameAsked = false;
    if (fast) judge(win.performance.now());
  };

  const onScroll = (event: Event) => {
    const target = event.target instanceof Element ? event.target : doc.scrollingElement;
    if (!target) return;
    if (target !== box) {
      box = target;
      moves = [];
    }
    const at = win.performance.now();
    moves.push({ at, top: target.scrollTop });
    judge(at);
  };

  doc.addEventListener('scroll', onScroll, { capture: true, passive: true });
  return {
    isFast: () => fast,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

/** The page's own watch, shared by every cover. */
export const scrollSpeed: ScrollSpeed = watchScrollSpeed(document, window);
