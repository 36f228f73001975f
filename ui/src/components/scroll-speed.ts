// Whether something on the page is being scrolled faster than anyone can look at what passes.
// Covers wait while it is: during a fling every tile that enters the virtualised lists would
// otherwise request, fetch and decode its cover, though it has left the screen again before the
// picture arrives.
//
// One passive capturing scroll listener on the document compares each scroll event with the one
// before it on the same box. The scroll counts as fast from the first pair faster than
// FAST_SCREENS_PER_SECOND window heights a second, and as slow again once a pair is slower or an
// animation frame passes without a scroll event (the scroll stopped).

/**
 * Faster than this nothing stays in view for half a second (1600 px/s in an 800 px window); a
 * slow drag and the end of a fling are slower.
 */
export const FAST_SCREENS_PER_SECOND = 2;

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
  let last: { box: Element; top: number; at: number } | null = null;
  let scrolledSinceFrame = false;
  let frameAsked = false;

  const setFast = (value: boolean) => {
    if (value === fast) return;
    fast = value;
    for (const listener of [...listeners]) listener();
  };

  // A frame with no scroll event since the one before: the scroll is over, and the next scroll
  // event starts a new one (a single jump, such as the letter rail's, is never fast).
  const onFrame = () => {
    frameAsked = false;
    if (scrolledSinceFrame) {
      scrolledSinceFrame = false;
      askFrame();
      return;
    }
    last = null;
    setFast(false);
  };
  const askFrame = () => {
    if (frameAsked) return;
    frameAsked = true;
    win.requestAnimationFrame(onFrame);
  };

  const onScroll = (event: Event) => {
    const box = event.target instanceof Element ? event.target : doc.scrollingElement;
    if (!box) return;
    const at = win.performance.now();
    const top = box.scrollTop;
    if (last?.box === box && at > last.at) {
      const screensPerSecond = (Math.abs(top - last.top) / win.innerHeight / (at - last.at)) * 1000;
      setFast(screensPerSecond > FAST_SCREENS_PER_SECOND);
    }
    last = { box, top, at };
    scrolledSinceFrame = true;
    askFrame();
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
