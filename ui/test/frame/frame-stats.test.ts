import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  coversSettledAt,
  frameLine,
  fullFirstRow,
  placesLine,
  scrollerAt,
  startFrameStats,
  STEP_SCROLL,
  stepScroll,
  summariseFrames,
} from '../../src/app/frame-stats';

afterEach(() => {
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('frame statistics', () => {
  it.each([
    ['no frames', [], { frames: 0, seconds: 0, perSecond: 0, longestMs: 0, over50: 0 }],
    ['one frame', [5], { frames: 1, seconds: 0, perSecond: 0, longestMs: 0, over50: 0 }],
    ['steady 60 frames/s', [0, 16, 32, 48, 64, 80], { frames: 6, seconds: 0.08, perSecond: 62.5, longestMs: 16, over50: 0 }],
    ['a stall of 120 ms and one of exactly 50', [0, 16, 136, 186, 202], { frames: 5, seconds: 0.202, longestMs: 120, over50: 1 }],
  ])('%s', (_name, times, expected) => {
    expect(summariseFrames(times)).toMatchObject(expected);
  });

  it('prints one line a benchmark can read by keys', () => {
    expect(frameLine(12345.6, summariseFrames([0, 20, 100]))).toBe(
      'jivelantern frames px=12346 seconds=0.10 frames=3 fps=20 longest=80 over50=1',
    );
  });
});

describe('the first full row of the shown page', () => {
  it.each([
    ['a row of tiles', '<div class="page"><div data-row="0"><div>a</div><div>b</div></div></div>', true],
    ['a row still padded', '<div class="page"><div data-row="0"><div>a</div><div aria-hidden="true"></div></div></div>', false],
    ['an empty row', '<div class="page"><div data-row="0"></div></div>', false],
    ['a row on a hidden page only', '<div class="page" hidden><div data-row="0"><div>a</div></div></div>', false],
  ])('%s', (_name, html, found) => {
    document.body.innerHTML = html;
    expect(fullFirstRow(document) !== null).toBe(found);
  });
});

describe('buttons a benchmark taps', () => {
  it.each([
    ['the set-up button, once it can be pressed', '<button class="setup-submit">Start Listening</button>', ['start-button']],
    ['not while it is connecting', '<button class="setup-submit" disabled>Connecting…</button>', []],
    ['the warm-up\'s closing button once it is over', '<button class="frame-warmup-done">Got it</button>', ['warmup-done']],
    ['nothing on a page of tiles', '<button class="album-tile">Start Listening</button>', []],
  ])('%s', async (_name, html, expected) => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const page = document.implementation.createHTMLDocument();
    startFrameStats(page, window);
    page.body.innerHTML = html;
    await new Promise((resolve) => setTimeout(resolve, 0));
    const printed = info.mock.calls.map(([line]) => String(line).split(' ')[1]);
    expect(printed).toEqual(expected);
  });
});

describe('the scripted scroll', () => {
  it('moves the scroll box by the same step in every frame', () => {
    document.body.innerHTML = '<div class="pl-list"></div>';
    const box = document.querySelector('.pl-list')!;
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
    const tops: number[] = [];
    let top = 0;
    Object.defineProperty(box, 'scrollTop', { get: () => top, set: (value: number) => tops.push((top = value)) });
    stepScroll(box, window);
    for (let i = 0; i < frames.length; i++) frames[i](i * 16);
    expect(tops).toHaveLength(STEP_SCROLL.frames);
    expect(tops.at(-1)).toBe(STEP_SCROLL.frames * STEP_SCROLL.px);
  });

  // The panel's list scrolls on its own; outside any scroll box the shown page scrolls.
  const LAYOUT =
    '<div class="page" hidden><div class="page-scroll"></div></div>' +
    '<div class="page"><div class="page-scroll" id="shown"><p id="tile">tile</p></div></div>' +
    '<aside><div id="panel" style="overflow-y: auto"><p id="row">row</p></div></aside>';
  it.each([
    ['a row of the panel', 'row', 'panel'],
    ['a tile of the page', 'tile', 'shown'],
    ['no pointer yet', null, 'shown'],
  ])('under %s it scrolls the box around it', (_name, under, expected) => {
    document.body.innerHTML = LAYOUT;
    document.querySelectorAll<HTMLElement>('#panel, #shown').forEach((box) => {
      Object.defineProperty(box, 'scrollHeight', { value: 5000 });
      Object.defineProperty(box, 'clientHeight', { value: 500 });
    });
    vi.spyOn(document, 'elementFromPoint').mockImplementation(() => (under ? document.getElementById(under) : null));
    expect(scrollerAt(document, window, under ? { x: 10, y: 10 } : null)?.id).toBe(expected);
  });
});

describe('places of what can be tapped', () => {
  it('names buttons and labelled boxes in view, not hidden ones or ones out of the window', () => {
    document.body.innerHTML =
      '<button id="a">Shuffle Genre</button><div role="button" id="b" aria-label="Pause"></div>' +
      '<aside id="c" aria-label="Playlist"></aside><button id="d" hidden>Gone</button><button id="e">Below</button>';
    const boxes: Record<string, [number, number, number, number]> = {
      a: [100, 200, 40, 20],
      b: [10, 10, 20, 20],
      c: [0, 100, 300, 600],
      d: [0, 0, 0, 0],
      e: [0, 5000, 100, 40],
    };
    for (const [id, [left, top, width, height]] of Object.entries(boxes)) {
      const element = document.getElementById(id)!;
      element.getBoundingClientRect = () => ({ left, top, width, height }) as DOMRect;
      element.getClientRects = () => (width === 0 ? [] : [{}]) as unknown as DOMRectList;
    }
    expect(placesLine(document, window)).toBe('jivelantern places Shuffle_Genre=120,210 Pause=20,20 Playlist=150,400');
  });
});

describe('covers in view after a scroll', () => {
  // A scroll box 0-500 px tall; each cover: its kind, its top, and when it loaded (or that it is still loading).
  type CoverSpec = ['img', number, number | 'loading'] | ['waiting' | 'missing', number];
  function boxWith(covers: CoverSpec[]) {
    document.body.innerHTML = '<div id="box"></div>';
    const box = document.getElementById('box')!;
    box.getBoundingClientRect = () => ({ top: 0, bottom: 500 }) as DOMRect;
    const loaded = new Map<Element, number>();
    for (const [kind, top, at] of covers) {
      const cover = document.createElement(kind === 'img' ? 'img' : 'span');
      cover.className = kind === 'img' ? 'cover' : `cover cover-${kind}`;
      cover.getBoundingClientRect = () => ({ top, bottom: top + 100 }) as DOMRect;
      if (kind === 'img') Object.defineProperty(cover, 'complete', { value: at !== 'loading' });
      if (typeof at === 'number') loaded.set(cover, at);
      box.append(cover);
    }
    return coversSettledAt(box, 1000, (cover) => loaded.get(cover));
  }

  it.each<[string, CoverSpec[], { at: number; count: number } | null]>([
    ['all drawn: the last of them', [['img', 0, 1040], ['img', 200, 1120], ['missing', 300]], { at: 1120, count: 3 }],
    ['drawn before the scroll ended: at once', [['img', 0, 900]], { at: 1000, count: 1 }],
    ['one still loading', [['img', 0, 1040], ['img', 200, 'loading']], null],
    ['one waiting for the fling to end', [['img', 0, 1040], ['waiting', 200]], null],
    ['out of view ones do not count', [['img', 0, 1040], ['waiting', 600], ['img', -300, 'loading']], { at: 1040, count: 1 }],
  ])('%s', (_name, covers, expected) => {
    expect(boxWith(covers)).toEqual(expected);
  });
});
