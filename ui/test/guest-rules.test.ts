import { describe, expect, it } from 'vitest';
import {
  closingRules,
  expectedStarts,
  fairTurnIndex,
  guestRules,
  queueEndsIn,
  repeatWindowMin,
  startClockTimes,
} from '../src/engine/guest-rules';
import { DEFAULT_PREFERENCES, type Song } from '../src/engine/types';

// A queue as space-separated entries: "A1" is guest A's song, "op" an operator's song; brackets
// mark the current entry ("[op] A1 B1").
function parse(text: string): { queue: Song[]; currentIndex: number } {
  const tokens = text.split(' ').filter(Boolean);
  const queue = tokens.map((token) => {
    const id = token.replace(/[[\]]/g, '');
    const guest = /^[A-Z]/.test(id) ? id[0] : undefined;
    return { id, title: id, artist: '', album: '', guest };
  });
  return { queue, currentIndex: tokens.findIndex((token) => token.startsWith('[')) };
}

function withInserted(text: string, song: string): string {
  const { queue, currentIndex } = parse(text);
  const index = fairTurnIndex(queue, currentIndex, song[0]);
  const tokens = text.split(' ').filter(Boolean);
  tokens.splice(index, 0, song);
  return tokens.join(' ');
}

describe('fair turns', () => {
  it.each([
    ['the first guest song goes to the end', 'op op', 'A1', 'op op A1'],
    ['a second guest follows the first', 'A1', 'B1', 'A1 B1'],
    ["a guest's second song waits for every other guest's first", 'A1 A2 A3', 'B1', 'A1 B1 A2 A3'],
    ['a third guest joins the first round', 'A1 B1 A2 B2', 'C1', 'A1 B1 C1 A2 B2'],
    ['and takes a second turn after the others', 'A1 B1 C1 A2 B2', 'C2', 'A1 B1 C1 A2 B2 C2'],
    ['operator songs are never passed over', 'A1 B1 op', 'A2', 'A1 B1 op A2'],
    ['a turn goes before a later-turn song behind an operator song', 'A1 op A2', 'B1', 'A1 op B1 A2'],
    ['played and current songs take no turn', 'A1 B1 [A2] B2', 'A3', 'A1 B1 [A2] B2 A3'],
    ['the song after the current one may be passed over', '[op] A1 A2', 'B1', '[op] A1 B1 A2'],
  ])('%s', (_name, before, song, after) => {
    expect(withInserted(before, song)).toBe(after);
  });

  it('puts a song without a known guest at the end', () => {
    const { queue } = parse('A1 A2');
    expect(fairTurnIndex(queue, -1, undefined)).toBe(2);
  });
});

describe('expected start times', () => {
  const songs = (...durations: (number | undefined)[]) => durations.map((duration) => ({ duration }));
  it.each([
    ['from the time left of the current song, end to start', songs(200, 60, 90, 30), 0, 50, 200, [undefined, 150, 210, 300]],
    ['the player reported length wins over the tag', songs(999, 60), 0, 10, 100, [undefined, 90]],
    ['the tag stands in before the player knows', songs(100, 60), 0, 10, 0, [undefined, 90]],
    ['entries before the current one have none', songs(60, 60, 60), 1, 0, 60, [undefined, undefined, 60]],
    ['an unknown length hides every later start', songs(100, undefined, 60, 60), 0, 0, 100, [undefined, 100, undefined, undefined]],
    ['nothing current, nothing known', songs(60, 60), -1, 0, 0, [undefined, undefined]],
  ])('%s', (_name, queue, currentIndex, currentTime, duration, starts) => {
    expect(expectedStarts({ queue, currentIndex, currentTime, duration })).toEqual(starts);
  });

  // A crossfade fades the ending song out within its own length and the next one in after it
  // starts, so it moves no start: the table above holds with crossfades on or off.
  it.each([
    ['after the last song', songs(200, 60, 90), 0, 50, 200, 300],
    ['the current song alone', songs(200), 0, 50, 200, 150],
    ['unknown behind a song of unknown length', songs(200, undefined), 0, 0, 200, undefined],
    ['unknown with nothing current', songs(60), -1, 0, 0, undefined],
  ])('the queue runs out %s', (_name, queue, currentIndex, currentTime, duration, end) => {
    expect(queueEndsIn({ queue, currentIndex, currentTime, duration })).toBe(end);
  });

  it('shows the starts on the local 24-hour clock', () => {
    const now = new Date(2026, 11, 15, 23, 50, 10).getTime();
    const timeline = { queue: songs(200, 120, 600, 60), currentIndex: 0, currentTime: 20, duration: 200 };
    expect(startClockTimes(timeline, now)).toEqual([undefined, '23:53', '23:55', '00:05']);
  });
});

describe('the closing time as published', () => {
  const now = new Date(2026, 11, 15, 22, 0).getTime();
  it.each([
    ['off', { closingAt: null, closingTime: null, closed: false }, {}],
    ['ahead', { closingAt: now + 3_600_400, closingTime: '23:00', closed: false }, { closingTime: '23:00', closesIn: 3600 }],
    ['passed', { closingAt: now - 5_000, closingTime: '21:45', closed: true }, { closingTime: '21:45', closesIn: -5 }],
  ])('%s', (_name, closing, published) => {
    expect(closingRules(closing, now)).toEqual(published);
  });
});

describe('rules from the preferences', () => {
  it('allow everything with fair turns off by default', () => {
    expect(guestRules(DEFAULT_PREFERENCES)).toEqual({
      fairTurns: false,
      repeatWindowMin: 60,
      skip: true,
      playPause: true,
      volume: true,
      remove: 'any',
    });
  });

  it.each([
    [undefined, 60],
    ['30', 60],
    [-5, 0],
    [22, 15],
    [23, 30],
    [1000, 240],
  ])('read a repeat window of %s minutes as %s', (stored, minutes) => {
    expect(repeatWindowMin({ guestRepeatWindowMin: stored as number })).toBe(minutes);
  });

  it('take an unknown remove rule as "any"', () => {
    expect(guestRules({ ...DEFAULT_PREFERENCES, guestRemove: 'mine' as never }).remove).toBe('any');
  });
});
