import { describe, expect, it } from 'vitest';
import type { Lyrics } from '../../src/engine/types';
import { syncedLine, windowAround } from '../../src/screens/screensaver/lyrics-window';
import { nextSilenceCount } from '../../src/screens/screensaver/silence-watch';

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

  it('counts silent checks while playing, keeps the count on sound and restarts it on pause', () => {
    const checks: Array<[boolean, Uint8Array]> = [
      [false, silent],
      [false, silent],
      [false, audible],
      [false, silent],
      [true, silent],
      [false, silent],
    ];
    const counts: number[] = [];
    checks.reduce((count, [paused, freq]) => {
      const next = nextSilenceCount(count, paused, freq);
      counts.push(next);
      return next;
    }, 0);
    expect(counts).toEqual([1, 2, 2, 3, 0, 1]);
  });
});
