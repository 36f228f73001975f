// The venue's closing time: a time of day in steps of 15 minutes. Once it passes, the song that
// plays ends and nothing further starts until the operator opens again; the closing time then
// counts from that moment, so the next one is the same time on the following night. Times are
// the kiosk's local time, shown on a 24-hour clock.

import { Timeout, type Clock } from './clock';
import { createStateStore, type Listener, type ReadableStore, type StateStore } from './state-store';
import type { Preferences } from './types';

export const CLOSING_STEP_MIN = 15;
const MINUTES_PER_DAY = 24 * 60;
const DEFAULT_CLOSING_MIN = 23 * 60;
/** The closed state is checked at least this often, so a wall clock set meanwhile is noticed. */
const CHECK_MS = 5_000;

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

/** "HH:MM" of minutes after midnight. */
export function clockText(minutes: number): string {
  return `${twoDigits(Math.floor(minutes / 60))}:${twoDigits(minutes % 60)}`;
}

/** "HH:MM" of a moment, in local time. */
export function formatClock(ms: number): string {
  const at = new Date(ms);
  return clockText(at.getHours() * 60 + at.getMinutes());
}

/** The stored "HH:MM" as minutes after midnight on a 15-minute step; anything unreadable gives 23:00. */
export function closingMinutes(prefs: Pick<Preferences, 'closingTime'>): number {
  const match = /^(\d{1,2}):(\d{2})$/.exec(typeof prefs.closingTime === 'string' ? prefs.closingTime : '');
  const hours = Number(match?.[1]);
  const minutes = Number(match?.[2]);
  if (!match || hours > 23 || minutes > 59) return DEFAULT_CLOSING_MIN;
  return (Math.round((hours * 60 + minutes) / CLOSING_STEP_MIN) * CLOSING_STEP_MIN) % MINUTES_PER_DAY;
}

/** The closing time one step later or earlier, round the clock. */
export function stepClosingTime(prefs: Pick<Preferences, 'closingTime'>, delta: number): string {
  const minutes = closingMinutes(prefs) + delta * CLOSING_STEP_MIN;
  return clockText(((minutes % MINUTES_PER_DAY) + MINUTES_PER_DAY) % MINUTES_PER_DAY);
}

/** The first moment after `from` at which the local clock shows `minutes` after midnight. */
export function nextClosingAt(minutes: number, from: number): number {
  const at = new Date(from);
  at.setHours(Math.floor(minutes / 60), minutes % 60, 0, 0);
  if (at.getTime() <= from) {
    at.setDate(at.getDate() + 1);
    at.setHours(Math.floor(minutes / 60), minutes % 60, 0, 0);
  }
  return at.getTime();
}

export interface ClosingState {
  /** When the venue closes next (ms since the epoch), or null when closing time is off. */
  closingAt: number | null;
  /** "HH:MM" of the closing time, or null when off. */
  closingTime: string | null;
  closed: boolean;
}

/** The closing state at `now` of a closing time counted from `countsFrom` (null: off). */
export function closingState(minutes: number | null, countsFrom: number, now: number): ClosingState {
  if (minutes === null) return { closingAt: null, closingTime: null, closed: false };
  const closingAt = nextClosingAt(minutes, countsFrom);
  return { closingAt, closingTime: clockText(minutes), closed: now >= closingAt };
}

function settingOf(prefs: Preferences): number | null {
  return prefs.closingTimeOn === true ? closingMinutes(prefs) : null;
}

export interface ClosingTimeOptions {
  prefs: { read(): Preferences; subscribe(listener: Listener): () => void };
  clock: Clock;
}

/**
 * The closing time at work. The closing time counts from when the kiosk started, from when the
 * setting last changed, and from when the operator last opened again. Screens read the state;
 * the player asks `isClosed()` before it starts the next song.
 */
export class ClosingTime implements ReadableStore<ClosingState> {
  private readonly prefs: ClosingTimeOptions['prefs'];
  private readonly clock: Clock;
  private readonly store: StateStore<ClosingState>;
  private readonly timer: Timeout;
  private setting: number | null;
  private countsFrom: number;

  constructor({ prefs, clock }: ClosingTimeOptions) {
    this.prefs = prefs;
    this.clock = clock;
    this.timer = new Timeout(clock);
    this.setting = settingOf(prefs.read());
    this.countsFrom = clock.now();
    this.store = createStateStore<ClosingState>(closingState(this.setting, this.countsFrom, this.countsFrom));
    prefs.subscribe(() => this.refresh());
    this.refresh();
  }

  getState = (): ClosingState => this.store.getState();
  subscribe = (listener: Listener): (() => void) => this.store.subscribe(listener);

  /** Whether closing time has passed, checked against the clock at this moment. */
  isClosed(): boolean {
    return this.current().closed;
  }

  /** The operator opens again: the closing time counts from now. */
  reopen(): void {
    this.countsFrom = this.clock.now();
    this.refresh();
  }

  private current(): ClosingState {
    const setting = settingOf(this.prefs.read());
    if (setting !== this.setting) {
      this.setting = setting;
      this.countsFrom = this.clock.now();
    }
    return closingState(setting, this.countsFrom, this.clock.now());
  }

  private refresh(): void {
    const state = this.current();
    this.store.setState(state);
    if (state.closingAt === null || state.closed) {
      this.timer.cancel();
      return;
    }
    this.timer.start(Math.min(CHECK_MS, Math.max(0, state.closingAt - this.clock.now())), () => this.refresh());
  }
}
