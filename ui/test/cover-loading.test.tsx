import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Cover } from '../src/components/cover';
import { SPEED_WINDOW_MS, watchScrollSpeed, type FrameWindow } from '../src/components/scroll-speed';

const FRAME_MS = 16;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'performance', 'setTimeout'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  document.body.innerHTML = '';
});

/** A scroll box in `doc` and a way to move it: one scroll event a frame, as browsers send them. */
function scrollBox(doc: Document) {
  const box = doc.createElement('div');
  doc.body.append(box);
  return {
    /** `frames` frames `ms` apart, the box moving `px` in each. */
    scroll(px: number, frames: number, ms = FRAME_MS) {
      for (let frame = 0; frame < frames; frame++) {
        vi.advanceTimersByTime(ms);
        box.scrollTop += px;
        box.dispatchEvent(new Event('scroll'));
      }
    },
    /** Frames drawn without scrolling. */
    rest(frames: number) {
      vi.advanceTimersByTime(frames * FRAME_MS);
    },
  };
}

/**
 * A page drawing frames `ms` apart, in the order browsers keep: the frame's scroll event first,
 * then its animation-frame callbacks.
 */
function framedPage() {
  const doc = document.implementation.createHTMLDocument();
  const box = doc.createElement('div');
  doc.body.append(box);
  let now = 1000;
  let callbacks: (() => void)[] = [];
  const win: FrameWindow = {
    innerHeight: 800,
    performance: { now: () => now },
    requestAnimationFrame: (callback) => callbacks.push(callback),
  };
  const frame = (px: number, ms: number) => {
    now += ms;
    if (px !== 0) {
      box.scrollTop += px;
      box.dispatchEvent(new Event('scroll'));
    }
    const due = callbacks;
    callbacks = [];
    for (const callback of due) callback();
  };
  return {
    speed: watchScrollSpeed(doc, win),
    /** `frames` frames, the box moving `px` in each. */
    scroll(px: number, frames: number, ms = FRAME_MS) {
      for (let i = 0; i < frames; i++) frame(px, ms);
    },
    rest: (frames: number) => {
      for (let i = 0; i < frames; i++) frame(0, FRAME_MS);
    },
  };
}

describe('a fast scroll', () => {
  it.each([
    ['a drag at 1200 px/s in an 800 px window', [[20, 30]], false],
    ['a flick at 2400 px/s', [[40, 30]], true],
    ['a fling at 10000 px/s', [[160, 30]], true],
    ['a fling at 10000 px/s drawn at 5 frames/s', [[2000, 5, 200]], true],
    ['a fling upwards', [[-160, 30]], true],
    ['a fling whose input stalls for 200 ms on a busy machine', [[160, 10], [30, 1, 200]], true],
    ['one jump across the list, as the letter rail makes', [[20_000, 1]], false],
    ['a fling slowing to 1200 px/s', [[160, 20], [20, 20]], false],
  ])('%s: fast %s', (_name, steps, fast) => {
    const page = framedPage();
    page.rest(10);
    for (const [px, frames, ms] of steps) page.scroll(px, frames, ms);
    expect(page.speed.isFast()).toBe(fast);
  });

  it('is over within the speed window after a fling stops dead, and tells its listeners of each change once', () => {
    const page = framedPage();
    const changes: boolean[] = [];
    page.speed.subscribe(() => changes.push(page.speed.isFast()));
    page.scroll(160, 20);
    page.rest(2);
    expect(page.speed.isFast()).toBe(true);
    page.rest(Math.ceil(SPEED_WINDOW_MS / FRAME_MS) - 2);
    expect(page.speed.isFast()).toBe(false);
    page.scroll(160, 20);
    page.rest(20);
    expect(changes).toEqual([true, false, true, false]);
  });
});

describe('covers during a fast scroll', () => {
  const shown = () => document.querySelector('img')?.getAttribute('src');
  const waiting = () => document.querySelector('.cover-waiting') !== null;

  it('asks for a cover at once when nothing scrolls (the first screenful of a page)', () => {
    render(<Cover src="/art?id=1" />);
    expect(shown()).toBe('/art?id=1');
  });

  it('asks for nothing while a fling goes on, and for the cover once it has stopped', () => {
    const box = scrollBox(document);
    box.scroll(160, 5);
    render(<Cover src="/art?id=1" className="album-tile-img" />);
    expect(shown()).toBeUndefined();
    expect(document.querySelector('.cover-waiting.album-tile-img')).not.toBeNull();
    act(() => box.scroll(160, 20));
    expect(waiting()).toBe(true);
    act(() => box.rest(20));
    expect(shown()).toBe('/art?id=1');
  });

  it('asks for the cover once the fling slows down, before it stops', () => {
    const box = scrollBox(document);
    box.scroll(160, 5);
    render(<Cover src="/art?id=1" />);
    act(() => box.scroll(20, 20));
    expect(shown()).toBe('/art?id=1');
    act(() => box.rest(20));
  });

  it('keeps a cover that was shown when a fling starts', () => {
    render(<Cover src="/art?id=1" />);
    const box = scrollBox(document);
    act(() => box.scroll(160, 10));
    expect(shown()).toBe('/art?id=1');
    expect(waiting()).toBe(false);
    act(() => box.rest(20));
  });

  it('shows the icon, not the waiting stand-in, for an item without a cover', () => {
    const box = scrollBox(document);
    box.scroll(160, 5);
    render(<Cover src={undefined} />);
    expect(document.querySelector('.cover-missing svg')).not.toBeNull();
    act(() => box.rest(20));
  });
});
