// The player's small machines, each a pure step over its own state.

import { describe, expect, it } from 'vitest';
import { chargeOnSound, NOTHING_CHARGED, startNeedsCredit, type ChargeState } from '../src/engine/player-charge';
import { fadeStep, type FadeEvent, type FadePhase } from '../src/engine/player-fades';
import { NO_FAILURES, personChose, retryDelayMs, songFailed, songSounded, type FailureStreak } from '../src/engine/source-outage';
import {
  FRESH_STATION,
  RADIO_UNREACHABLE,
  RADIO_UNSUPPORTED,
  STATION_UNAVAILABLE,
  stationSounding,
  stationTrouble,
  type StationRetry,
  type StationTrouble,
} from '../src/engine/station-retry';
import { DEFAULT_PREFERENCES, type Song } from '../src/engine/types';

describe('fades', () => {
  // Each row: phase, event → phase, effect.
  it.each<[FadePhase, FadeEvent, FadePhase, string]>([
    ['steady', 'near-end', 'ending', 'fade-out'],
    ['steady', 'next', 'skipping', 'skip-fade'],
    ['steady', 'new-song', 'steady', 'restore'],
    ['steady', 'sounding', 'steady', 'none'],
    ['steady', 'skip-due', 'steady', 'none'],
    ['ending', 'next', 'awaiting-sound', 'skip'],
    ['ending', 'ended', 'awaiting-sound', 'none'],
    ['ending', 'new-song', 'awaiting-sound', 'none'],
    ['ending', 'near-end', 'ending', 'none'],
    ['skipping', 'skip-due', 'awaiting-sound', 'skip'],
    ['skipping', 'next', 'skipping', 'none'],
    ['skipping', 'new-song', 'awaiting-sound', 'none'],
    ['skipping', 'ended', 'awaiting-sound', 'none'],
    ['awaiting-sound', 'sounding', 'steady', 'fade-in'],
    ['awaiting-sound', 'new-song', 'awaiting-sound', 'none'],
    ['awaiting-sound', 'next', 'awaiting-sound', 'skip'],
    ['awaiting-sound', 'skip-due', 'awaiting-sound', 'none'],
  ])('%s + %s → %s, %s', (phase, event, after, effect) => {
    expect(fadeStep(phase, event)).toEqual({ phase: after, effect });
  });

  it.each<FadePhase>(['steady', 'ending', 'skipping', 'awaiting-sound'])('settling from %s restores the volume', (phase) => {
    expect(fadeStep(phase, 'settle')).toEqual({ phase: 'steady', effect: 'restore' });
  });
});

describe('failed songs', () => {
  const song = (id: string): Song => ({ id, title: id, artist: '', album: '' });

  // A run of events from no failures: "x" a failure of song x, "+" a song sounded, "!" a person's
  // choice. The result lists each step's action: s skip, h hold (with the songs put back), r retry.
  function run(events: string): string {
    let streak: FailureStreak = NO_FAILURES;
    const out: string[] = [];
    for (const event of events) {
      if (event === '+') streak = songSounded();
      else if (event === '!') streak = personChose(streak);
      else {
        const { streak: next, action } = songFailed(streak, song(event));
        streak = next;
        if (action.kind === 'skip') out.push('s');
        else if (action.kind === 'hold') out.push(`h(${action.restore.map((s) => s.id).join('')})@${action.retryInMs}`);
        else out.push(`r@${action.retryInMs}`);
      }
    }
    return out.join(' ');
  }

  it.each([
    ['one failure among playing songs is skipped', 'a+b+', 's s'],
    ['three in a row hold and put the first two back', 'abc', 's s h(ab)@2000'],
    ['a song sounding breaks the streak', 'ab+cd', 's s s s'],
    ['retries while holding double up to a minute', 'abcddddddd', 's s h(ab)@2000 r@4000 r@8000 r@16000 r@32000 r@60000 r@60000 r@60000'],
    ['a person’s choice ends the hold, one more failure holds again', 'abc!x', 's s h(ab)@2000 h()@2000'],
    ['a person’s choice outside a hold changes nothing', 'a!b', 's s'],
  ])('%s', (_name, events, actions) => {
    expect(run(events)).toBe(actions);
  });

  it.each([
    [0, 2000],
    [1, 4000],
    [4, 32000],
    [5, 60000],
    [100, 60000],
  ])('retry %i waits %i ms', (retry, ms) => {
    expect(retryDelayMs(retry)).toBe(ms);
  });
});

describe('charging song starts', () => {
  const paid = { ...DEFAULT_PREFERENCES, creditSystem: true, creditSongsPerCredit: 2 };
  const free = { ...paid, creditFreePlay: true };

  // Starts as song ids; an upper-case id is an Auto DJ pick. The result marks each start:
  // "$" spends a credit, "r" is recorded only, "." is not charged.
  function charges(starts: string, prefs = paid): string {
    let state: ChargeState = NOTHING_CHARGED;
    return [...starts]
      .map((id) => {
        const result = chargeOnSound(state, { id: id.toLowerCase(), autoDjPick: id !== id.toLowerCase() }, prefs);
        state = result.state;
        return result.spend ? '$' : result.record ? 'r' : '.';
      })
      .join('');
  }

  it.each([
    ['every second paid start spends', 'abcd', 'r$r$'],
    ['the same song sounding again is no new start', 'aabb', 'r.$.'],
    ['Auto DJ picks are recorded but spend nothing and do not count', 'aPbQc', 'rr$rr'],
    ['free play charges nothing', 'abcd', '....', free],
  ])('%s', (_name, starts, marks, prefs = paid) => {
    expect(charges(starts, prefs)).toBe(marks);
  });

  it.each([
    ['a new paid song', paid, 'b', false, true],
    ['the song charged last', paid, 'a', false, false],
    ['an Auto DJ pick', paid, 'b', true, false],
    ['free play', free, 'b', false, false],
  ])('a start needs a credit: %s', (_name, prefs, id, autoDjPick, needs) => {
    const state = { lastChargedId: 'a', counter: 1 };
    expect(startNeedsCredit(state, { id, autoDjPick }, prefs)).toBe(needs);
  });
});

describe('station re-connects', () => {
  // Events at times (ms): "e" error, "u" unsupported format, "x" the stream ended, "+" sounding.
  function run(events: [number, string][]): string {
    let state: StationRetry = FRESH_STATION;
    const out: string[] = [];
    const kinds: Record<string, StationTrouble> = { e: 'error', u: 'unsupported', x: 'ended' };
    for (const [now, event] of events) {
      if (event === '+') {
        state = stationSounding(state, now);
        continue;
      }
      const { state: next, action } = stationTrouble(state, kinds[event], now);
      state = next;
      out.push(action.kind === 'reconnect' ? `${action.inMs}` : action.message);
    }
    return out.join(' | ');
  }

  it.each<[string, [number, string][], string]>([
    ['errors retry three times with growing delays, then show why', [[0, 'e'], [1, 'e'], [2, 'e'], [3, 'e']], `500 | 1000 | 1500 | ${RADIO_UNREACHABLE}`],
    ['a refused format shows at once', [[0, 'u']], RADIO_UNSUPPORTED],
    ['a stream that keeps ending right after it starts gives up', [[0, '+'], [1000, 'x'], [2000, '+'], [3000, 'x'], [4000, '+'], [5000, 'x'], [6000, '+'], [7000, 'x']], `500 | 1000 | 1500 | ${STATION_UNAVAILABLE}`],
    ['a station that played steadily starts counting again', [[0, '+'], [1000, 'x'], [2000, '+'], [60_000, 'x'], [61_000, '+'], [200_000, 'e']], '500 | 500 | 500'],
  ])('%s', (_name, events, actions) => {
    expect(run(events)).toBe(actions);
  });
});
