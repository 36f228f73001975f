import { describe, expect, it } from 'vitest';
import type { Lyrics } from '../../src/engine/types';
import { syncedLine, windowAround } from '../../src/screens/screensaver/lyrics-window';
import { NEW_SILENCE_WATCH, nextSilenceWatch, shouldDropAnalyser } from '../../src/screens/screensaver/silence-watch';

/** Forty lines, line n (1-based) sung from n seconds on. */
function timed(count = 40): Lyrics {
  return { synced: true, lines: Array.from({ length: count }, (_, i) => ({ time: (i + 1) * 1000, text: `line ${i + 1}` })) };
}

function shown(lyrics: Lyrics, nowMs: number) {
  const view = windowAround(lyrics, syncedLine(lyrics, nowMs));
  return { texts: view.lines.map((line) => line.text), current: view.lines[view.current]?.text ?? null };
}

describe('lyrics window', () => {
  it.each([
    ['at line 10 of 40: lines 7 to 13', 10_500, 7, 13, 'line 10'],
    ['at line 2: from the first line', 2_000, 1, 7, 'line 2'],
    ['before the first timed line: the first seven', 999, 1, 7, null],
    ['at the last line: what is left', 45_000, 37, 40, 'line 40'],
  ])('synced %s', (_name, nowMs, first, last, current) => {
    const { texts, current: sung } = shown(timed(), nowMs);
    expect(texts[0]).toBe(`line ${first}`);
    expect(texts.at(-1)).toBe(`line ${last}`);
    expect(sung).toBe(current);
  });

  it('shows the first seven lines of unsynced lyrics, wherever the song is', () => {
    const plain: Lyrics = { synced: false, lines: timed().lines.map(({ text }) => ({ text })) };
    expect(shown(plain, 20_000)).toEqual({ texts: plain.lines.slice(0, 7).map((l) => l.text), current: null });
  });

  it('skips untimed lines when finding the sung one', () => {
    const lyrics: Lyrics = { synced: true, lines: [{ time: 0, text: 'a' }, { text: '' }, { time: 5000, text: 'b' }] };
    expect(syncedLine(lyrics, 4999)).toBe(0);
    expect(syncedLine(lyrics, 5000)).toBe(2);
  });
});

describe('silence watch', () => {
  const silent = new Uint8Array(1024);
  const audible = Uint8Array.from({ length: 1024 }, (_, i) => (i === 300 ? 7 : 0));

  it('drops only an analyser that stays silent while playing after it settled', () => {
    // [paused, reading, ms since the analyser was taken] → [count, heard, drop]
    const cases: Array<{ name: string; checks: Array<[boolean, Uint8Array, number]>; end: [number, boolean, boolean] }> = [
      { name: 'start-up zeros do not count', checks: [[false, silent, 0], [false, silent, 75], [false, silent, 300], [false, silent, 450]], end: [0, false, false] },
      { name: 'silence after settling drops it', checks: [[false, silent, 500], [false, silent, 575], [false, silent, 650], [false, silent, 725]], end: [4, false, true] },
      { name: 'a pause restarts the count', checks: [[false, silent, 500], [false, silent, 575], [true, silent, 650], [false, silent, 725]], end: [1, false, false] },
      { name: 'sound once keeps it through quiet passages', checks: [[false, audible, 100], [false, silent, 600], [false, silent, 675], [false, silent, 750], [false, silent, 825]], end: [0, true, false] },
      { name: 'sound keeps the count already reached', checks: [[false, silent, 500], [false, audible, 575]], end: [1, true, false] },
    ];
    for (const { name, checks, end } of cases) {
      const watch = checks.reduce((state, [paused, freq, ms]) => nextSilenceWatch(state, paused, freq, ms), NEW_SILENCE_WATCH);
      expect([watch.count, watch.heard, shouldDropAnalyser(watch)], name).toEqual(end);
    }
  });
});
