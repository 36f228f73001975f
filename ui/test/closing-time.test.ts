// The closing time: when it falls (past midnight too), when the kiosk is closed, and how the
// operator's opening again and a changed setting move it to the following night.

import { describe, expect, it } from 'vitest';
import {
  ClosingTime,
  closingMinutes,
  closingState,
  formatClock,
  stepClosingTime,
} from '../src/engine/closing-time';
import { PreferencesStore } from '../src/engine/preferences';
import { MemoryStorage } from './support/fake-net';
import { steppedClock } from './support/clocks';

// Local times on 15 and 16 December, so the cases read the same in every time zone.
const at = (day: number, hours: number, minutes = 0) => new Date(2026, 11, day, hours, minutes).getTime();
const show = (ms: number | null) => (ms === null ? null : `${new Date(ms).getDate()}. ${formatClock(ms)}`);

describe('the closing state', () => {
  it.each([
    ['23:00 set in the evening closes that night', '23:00', at(15, 20), at(15, 22, 59), '15. 23:00', false],
    ['and is closed from that minute', '23:00', at(15, 20), at(15, 23), '15. 23:00', true],
    ['02:00 set at 22:00 is the next 02:00', '02:00', at(15, 22), at(16, 1, 59), '16. 02:00', false],
    ['past midnight it closes at 02:00', '02:00', at(15, 22), at(16, 2), '16. 02:00', true],
    ['a closing time just passed counts the following night', '23:00', at(15, 23, 30), at(16, 1), '16. 23:00', false],
    ['midnight itself', '00:00', at(15, 21), at(16, 0), '16. 00:00', true],
  ])('%s', (_name, time, countsFrom, now, closingAt, closed) => {
    const state = closingState(closingMinutes({ closingTime: time }), countsFrom, now);
    expect([show(state.closingAt), state.closingTime, state.closed]).toEqual([closingAt, time, closed]);
  });

  it('is never closed with closing time off', () => {
    expect(closingState(null, at(15, 20), at(16, 23))).toEqual({ closingAt: null, closingTime: null, closed: false });
  });

  it.each([
    ['23:00', 0, '23:00'],
    ['23:10', 0, '23:15'],
    ['23:45', 1, '00:00'],
    ['00:00', -1, '23:45'],
    ['24:00', 0, '23:00'],
    ['soon', 1, '23:15'],
    [undefined, 0, '23:00'],
  ])('the stored time %s stepped by %i is %s', (stored, delta, shown) => {
    expect(stepClosingTime({ closingTime: stored as string }, delta)).toBe(shown);
  });
});

describe('the closing time at work', () => {
  function kiosk(startAt: number, closingTime = '23:00') {
    const prefs = new PreferencesStore(new MemoryStorage());
    prefs.write({ ...prefs.read(), closingTimeOn: true, closingTime });
    const clock = steppedClock(startAt);
    return { prefs, clock, closing: new ClosingTime({ prefs, clock }) };
  }

  it('closes when the time passes, and the operator opening again moves it to the next night', () => {
    const { clock, closing } = kiosk(at(15, 18));
    expect(closing.isClosed()).toBe(false);
    clock.advance(at(15, 23) - at(15, 18));
    expect(closing.isClosed()).toBe(true);
    clock.advance(at(15, 23, 20) - at(15, 23));
    closing.reopen();
    expect([closing.isClosed(), show(closing.getState().closingAt)]).toEqual([false, '16. 23:00']);
  });

  it('counts a changed setting from the change, so setting a time just passed does not close', () => {
    const { prefs, clock, closing } = kiosk(at(15, 18), '02:00');
    clock.advance(at(15, 23, 30) - at(15, 18));
    prefs.update('closingTime', '23:00');
    expect([closing.isClosed(), show(closing.getState().closingAt)]).toEqual([false, '16. 23:00']);
    prefs.update('closingTimeOn', false);
    expect(closing.getState()).toEqual({ closingAt: null, closingTime: null, closed: false });
  });
});
