import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameLine, fullFirstRow, startFrameStats, STEP_SCROLL, stepScroll, summariseFrames } from '../../src/app/frame-stats';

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
  it('moves the shown page, not a hidden one, by the same step in every frame', () => {
    document.body.innerHTML =
      '<div class="page" hidden><div class="page-scroll"></div></div><div class="page"><div class="page-scroll"></div></div>';
    const [hidden, shown] = [...document.querySelectorAll<HTMLElement>('.page-scroll')];
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
    const tops: number[] = [];
    let top = 0;
    Object.defineProperty(shown, 'scrollTop', { get: () => top, set: (value: number) => tops.push((top = value)) });
    stepScroll(document, window);
    for (let i = 0; i < frames.length; i++) frames[i](i * 16);
    expect(tops).toHaveLength(STEP_SCROLL.frames);
    expect(tops.at(-1)).toBe(STEP_SCROLL.frames * STEP_SCROLL.px);
    expect(hidden.scrollTop).toBe(0);
  });
});
