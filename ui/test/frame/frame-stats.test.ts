import { afterEach, describe, expect, it } from 'vitest';
import { frameLine, fullFirstRow, summariseFrames } from '../../src/app/frame-stats';

afterEach(() => {
  document.body.innerHTML = '';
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
