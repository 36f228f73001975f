// Frame statistics for benchmarks of the kiosk's own web engine, switched on by the shell
// (JIVELANTERN_FRAME_STATS). One console line per event, each starting "jivelantern ":
//   - "tabs NAME=X,Y ..."          where the library tabs are once the main frame shows,
//     "start-button X,Y"           where the set-up's "Start Listening" button is once it shows,
//     "warmup-done X,Y"            and where the album-art warm-up's closing button is once the
//                                  warm-up is over, so a benchmark can tap them at any window
//                                  size (and measure a kiosk past its one-time warm-up);
//   - "first-row ms=N painted=N"   from a tap until the shown page has a full row of tiles in
//                                  the DOM, and until the frame after it;
//   - "frames px=N seconds=N ..."  the animation-frame gaps during every scroll, after it ends.
//   - "covers ms=N count=N"        then, once every cover in view of the scrolled box is drawn
//                                  (or failed), how long after the scroll's last event the last
//                                  of them arrived, and how many there are;
//   - "places LABEL=X,Y ..."        on the key F7: where every button and labelled box in view
//                                  is, so a benchmark can reach the lists behind a few taps.
// The key F8 scrolls by script the scroll box under the pointer (the shown page when there is
// none), a fixed step in every animation frame: the same frames in every run, so that the
// processor time a frame takes compares between builds.

/** Animation frames are this far apart at most while a scroll counts as one. */
const SCROLL_IDLE_MS = 500;
/** After a scroll, covers still loading this long later are not waited for. */
const COVERS_WAIT_MS = 10_000;
/** A tap stops waiting for its first row after this long. */
const TAP_WAIT_MS = 10_000;
/** The scripted scroll: this many animation frames, this far each (about 10000 px/s at 60 frames/s). */
export const STEP_SCROLL = { key: 'F8', frames: 300, px: 160 } as const;
/** The key that prints the places of what can be tapped. */
export const PLACES_KEY = 'F7';

export interface FrameSummary {
  frames: number;
  seconds: number;
  perSecond: number;
  longestMs: number;
  over50: number;
}

/** Frame rate and gaps of animation-frame times (ms, ascending). */
export function summariseFrames(times: readonly number[]): FrameSummary {
  let longestMs = 0;
  let over50 = 0;
  for (let i = 1; i < times.length; i++) {
    const gap = times[i] - times[i - 1];
    longestMs = Math.max(longestMs, gap);
    if (gap > 50) over50++;
  }
  const seconds = times.length > 1 ? (times[times.length - 1] - times[0]) / 1000 : 0;
  return { frames: times.length, seconds, perSecond: seconds > 0 ? (times.length - 1) / seconds : 0, longestMs, over50 };
}

const round = (value: number) => Math.round(value * 10) / 10;

export function frameLine(px: number, summary: FrameSummary): string {
  return (
    `jivelantern frames px=${Math.round(px)} seconds=${summary.seconds.toFixed(2)} frames=${summary.frames} ` +
    `fps=${round(summary.perSecond)} longest=${round(summary.longestMs)} over50=${summary.over50}`
  );
}

/**
 * When the covers in view of `box` were all drawn or had failed: the latest of `since` and their
 * load times (`loadedAt`); null while one of them is still loading or waiting for a fast scroll
 * to end.
 */
export function coversSettledAt(
  box: Element,
  since: number,
  loadedAt: (cover: Element) => number | undefined,
): { at: number; count: number } | null {
  const view = box.getBoundingClientRect();
  let at = since;
  let count = 0;
  for (const cover of box.querySelectorAll('.cover')) {
    const place = cover.getBoundingClientRect();
    if (place.bottom <= view.top || place.top >= view.bottom) continue;
    count++;
    if (cover.classList.contains('cover-waiting')) return null;
    if (!(cover instanceof HTMLImageElement)) continue;
    if (!cover.complete) return null;
    at = Math.max(at, loadedAt(cover) ?? since);
  }
  return { at, count };
}

/** The shown page's first grid row, when it holds no padding cells (a full row, or the whole list). */
export function fullFirstRow(root: ParentNode): Element | null {
  const row = root.querySelector('.page:not([hidden]) [data-row]');
  if (!row || row.childElementCount === 0) return null;
  return row.querySelector(':scope > [aria-hidden="true"]') ? null : row;
}

/**
 * Buttons whose place is printed once: the name printed and a selector. Looked for after every
 * change of the page, scrolls included, so by selector only: reading the text of every button
 * would cost the frames being measured.
 */
const PLACED_BUTTONS: readonly (readonly [string, string])[] = [
  ['start-button', 'button.setup-submit:not([disabled])'],
  ['warmup-done', 'button.frame-warmup-done'],
];

/** The middle of an element, in window pixels. */
function middleOf(element: Element): { x: number; y: number } {
  const box = element.getBoundingClientRect();
  return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
}

/** The middle of an element as "X,Y". */
function placeOf(element: Element): string {
  const { x, y } = middleOf(element);
  return `${x},${y}`;
}

const labelOf = (element: Element) => (element.getAttribute('aria-label') ?? element.textContent ?? '').trim();

function logTabs(doc: Document): boolean {
  const tabs = [...doc.querySelectorAll('nav[aria-label="Library"] button')];
  if (tabs.length === 0) return false;
  console.info(`jivelantern tabs ${tabs.map((tab) => `${labelOf(tab).replace(/\s+/g, '_')}=${placeOf(tab)}`).join(' ')}`);
  return true;
}

/** Prints the place of every placed button not printed yet that shows now. */
function logButtons(doc: Document, logged: Set<string>): void {
  for (const [name, selector] of PLACED_BUTTONS) {
    if (logged.has(name)) continue;
    const button = doc.querySelector(selector);
    if (!button) continue;
    logged.add(name);
    console.info(`jivelantern ${name} ${placeOf(button)}`);
  }
}

function watchScrolls(doc: Document, win: Window): void {
  let times: number[] = [];
  let lastScroll = 0;
  let lastBox: Element | null = null;
  let px = 0;
  let recording = false;
  const tops = new WeakMap<EventTarget, number>();
  const loadedAt = new WeakMap<Element, number>();
  const noteLoad = (event: Event) => {
    if (event.target instanceof HTMLImageElement) loadedAt.set(event.target, win.performance.now());
  };
  doc.addEventListener('load', noteLoad, { capture: true, passive: true });
  doc.addEventListener('error', noteLoad, { capture: true, passive: true });
  // Once a frame until the covers in view are in, unless another scroll begins.
  const reportCovers = (box: Element, since: number) => {
    if (lastScroll !== since) return;
    const settled = coversSettledAt(box, since, (cover) => loadedAt.get(cover));
    if (settled) console.info(`jivelantern covers ms=${round(settled.at - since)} count=${settled.count}`);
    else if (win.performance.now() - since < COVERS_WAIT_MS) win.requestAnimationFrame(() => reportCovers(box, since));
  };
  const frame = (now: number) => {
    if (now - lastScroll > SCROLL_IDLE_MS) {
      recording = false;
      console.info(frameLine(px, summariseFrames(times.filter((time) => time <= lastScroll + SCROLL_IDLE_MS / 10))));
      if (lastBox) reportCovers(lastBox, lastScroll);
      return;
    }
    times.push(now);
    win.requestAnimationFrame(frame);
  };
  doc.addEventListener(
    'scroll',
    (event) => {
      const target = event.target instanceof Element ? event.target : doc.scrollingElement;
      if (!target) return;
      const top = target.scrollTop;
      px += Math.abs(top - (tops.get(target) ?? top));
      tops.set(target, top);
      lastBox = target;
      lastScroll = win.performance.now();
      if (recording) return;
      recording = true;
      times = [];
      px = 0;
      win.requestAnimationFrame(frame);
    },
    { capture: true, passive: true },
  );
}

function watchTaps(doc: Document, win: Window): void {
  let tabsLogged = false;
  const buttonsLogged = new Set<string>();
  let tap: { at: number; before: Element | null; until: number } | null = null;
  const check = () => {
    if (!tabsLogged) tabsLogged = logTabs(doc);
    logButtons(doc, buttonsLogged);
    if (!tap) return;
    const now = win.performance.now();
    if (now > tap.until) tap = null;
    const row = tap && fullFirstRow(doc);
    if (!tap || !row || row === tap.before) return;
    const at = tap.at;
    tap = null;
    win.requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () =>
        console.info(`jivelantern first-row ms=${round(now - at)} painted=${round(win.performance.now() - at)}`);
      channel.port2.postMessage(null);
    });
  };
  doc.addEventListener(
    'pointerdown',
    (event) => {
      const at = Math.min(event.timeStamp, win.performance.now());
      tap = { at, before: fullFirstRow(doc), until: at + TAP_WAIT_MS };
    },
    { capture: true, passive: true },
  );
  new MutationObserver(check).observe(doc.body, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['hidden'],
  });
}

/** Every button and labelled box whose middle is in the window: "LABEL=X,Y", spaces as "_". */
export function placesLine(doc: Document, win: Window): string {
  const places = [...doc.querySelectorAll('button, [role="button"], [aria-label]')].flatMap((element) => {
    if (element.getClientRects().length === 0) return [];
    const { x, y } = middleOf(element);
    const label = labelOf(element).replace(/\s+/g, '_');
    if (!label || x < 0 || y < 0 || x >= win.innerWidth || y >= win.innerHeight) return [];
    return [`${label}=${x},${y}`];
  });
  return `jivelantern places ${places.join(' ')}`;
}

/** The nearest box around the point that can scroll down, or else the shown page's scroller. */
export function scrollerAt(doc: Document, win: Window, point: { x: number; y: number } | null): Element | null {
  for (let element = point && doc.elementFromPoint(point.x, point.y); element; element = element.parentElement) {
    const overflow = win.getComputedStyle(element).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && element.scrollHeight > element.clientHeight) return element;
  }
  return doc.querySelector('.page:not([hidden]) .page-scroll');
}

/** Scrolls the scroll box by STEP_SCROLL.px in each of STEP_SCROLL.frames animation frames. */
export function stepScroll(scroller: Element | null, win: Window): void {
  if (!scroller) return;
  let left = STEP_SCROLL.frames;
  const step = () => {
    scroller.scrollTop += STEP_SCROLL.px;
    if (--left > 0) win.requestAnimationFrame(step);
  };
  win.requestAnimationFrame(step);
}

export function startFrameStats(doc: Document, win: Window): void {
  watchScrolls(doc, win);
  watchTaps(doc, win);
  let pointer: { x: number; y: number } | null = null;
  doc.addEventListener('pointermove', (event) => (pointer = { x: event.clientX, y: event.clientY }), {
    capture: true,
    passive: true,
  });
  doc.addEventListener('keydown', (event) => {
    if (event.key === STEP_SCROLL.key) stepScroll(scrollerAt(doc, win, pointer), win);
    if (event.key === PLACES_KEY) console.info(placesLine(doc, win));
  });
}
