// The operator's rules for guests and the queue rules they drive: how many songs a guest may have
// waiting, fair turns (where a guest's song goes), which controls guests may use, the closing
// time, and when each queued song is expected to start. The rules travel to the guest server with
// the published queue; the server enforces them, the kiosk places the songs.

import { formatClock, type ClosingState } from './closing-time';
import type { GuestRemoveRule, Preferences, Song } from './types';

export const GUEST_SONG_LIMIT_MAX = 20;
export const DEFAULT_GUEST_SONG_LIMIT = 5;
export const REPEAT_WINDOW_STEP_MIN = 15;
export const REPEAT_WINDOW_MAX_MIN = 240;

function wholeNumber(value: unknown, fallback: number, max: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(0, Math.round(value)));
}

/** The stored limit as a whole number 0 … 20 (0: no limit); anything unreadable gives 5. */
export function guestSongLimit(prefs: Pick<Preferences, 'guestSongLimit'>): number {
  return wholeNumber(prefs.guestSongLimit, DEFAULT_GUEST_SONG_LIMIT, GUEST_SONG_LIMIT_MAX);
}

export function stepGuestSongLimit(prefs: Pick<Preferences, 'guestSongLimit'>, delta: number): number {
  return Math.min(GUEST_SONG_LIMIT_MAX, Math.max(0, guestSongLimit(prefs) + delta));
}

/** Minutes 0 … 240 in steps of 15 (0: off); anything unreadable gives 60. */
export function repeatWindowMin(prefs: Pick<Preferences, 'guestRepeatWindowMin'>): number {
  const minutes = wholeNumber(prefs.guestRepeatWindowMin, 60, REPEAT_WINDOW_MAX_MIN);
  return Math.round(minutes / REPEAT_WINDOW_STEP_MIN) * REPEAT_WINDOW_STEP_MIN;
}

export function stepRepeatWindowMin(prefs: Pick<Preferences, 'guestRepeatWindowMin'>, delta: number): number {
  return Math.min(REPEAT_WINDOW_MAX_MIN, Math.max(0, repeatWindowMin(prefs) + delta * REPEAT_WINDOW_STEP_MIN));
}

/** The rules as the guest server reads them from the published queue. */
export interface GuestRules {
  fairTurns: boolean;
  repeatWindowMin: number;
  skip: boolean;
  playPause: boolean;
  volume: boolean;
  remove: GuestRemoveRule;
  /** With a closing time: "HH:MM" as the kiosk shows it, and whole seconds from now until then. */
  closingTime?: string;
  closesIn?: number;
}

export function guestRules(prefs: Preferences): GuestRules {
  const remove = prefs.guestRemove;
  return {
    fairTurns: prefs.guestFairTurns === true,
    repeatWindowMin: repeatWindowMin(prefs),
    skip: prefs.guestSkip !== false,
    playPause: prefs.guestPlayPause !== false,
    volume: prefs.guestVolume !== false,
    remove: remove === 'own' || remove === 'none' ? remove : 'any',
  };
}

/** The closing time as the guest server reads it: relative to now, so no time zone question arises there. */
export function closingRules(closing: ClosingState, now: number): Pick<GuestRules, 'closingTime' | 'closesIn'> {
  if (closing.closingAt === null || closing.closingTime === null) return {};
  return { closingTime: closing.closingTime, closesIn: Math.round((closing.closingAt - now) / 1000) };
}

/**
 * Where a guest's new song goes with fair turns. Each guest's waiting songs (after the current
 * entry) are numbered 1, 2, … in queue order: their turns. The new song takes the guest's next
 * turn and goes before the first waiting guest song of a later turn, or at the end. Songs without
 * a guest (the operator's) are never passed over; they only move back by the inserted song.
 */
export function fairTurnIndex(
  queue: readonly Pick<Song, 'guest'>[],
  currentIndex: number,
  guest: string | undefined,
): number {
  if (!guest) return queue.length;
  const from = Math.max(0, currentIndex + 1);
  const waiting = queue.slice(from);
  const turn = waiting.filter((song) => song.guest === guest).length + 1;
  const turns = new Map<string, number>();
  for (let i = 0; i < waiting.length; i += 1) {
    const owner = waiting[i].guest;
    if (!owner) continue;
    const ownTurn = (turns.get(owner) ?? 0) + 1;
    turns.set(owner, ownTurn);
    if (ownTurn > turn) return from + i;
  }
  return queue.length;
}

export interface Timeline {
  queue: readonly Pick<Song, 'duration'>[];
  currentIndex: number;
  /** Seconds into the current song, and its length (0 or less: not known yet). */
  currentTime: number;
  duration: number;
}

/**
 * Seconds from now until each queue entry starts, if the current song plays on to its end, and
 * lastly until the queue runs out: one value per entry and one more. Undefined for the current
 * entry, those before it, and everything after a song of unknown length. Song ends fade out and
 * the next song fades in after, so with or without crossfades songs follow each other end to start.
 */
function startsThrough({ queue, currentIndex, currentTime, duration }: Timeline): (number | undefined)[] {
  const starts: (number | undefined)[] = [...queue.map(() => undefined), undefined];
  if (currentIndex < 0 || currentIndex >= queue.length) return starts;
  const currentLength = duration > 0 ? duration : queue[currentIndex].duration;
  let at = currentLength !== undefined && currentLength > 0 ? Math.max(0, currentLength - currentTime) : undefined;
  for (let i = currentIndex + 1; i <= queue.length && at !== undefined; i += 1) {
    starts[i] = at;
    const length = queue[i]?.duration;
    at = length !== undefined && length > 0 ? at + length : undefined;
  }
  return starts;
}

/** Seconds from now until each queue entry is expected to start (see startsThrough). */
export function expectedStarts(timeline: Timeline): (number | undefined)[] {
  return startsThrough(timeline).slice(0, -1);
}

/** Seconds from now until the queue runs out, where every length ahead is known. */
export function queueEndsIn(timeline: Timeline): number | undefined {
  return startsThrough(timeline).at(-1);
}

/** The expected starts at `now` as the kiosk's clock shows them: "22:41". */
export function startClockTimes(timeline: Timeline, now: number): (string | undefined)[] {
  return expectedStarts(timeline).map((start) => (start === undefined ? undefined : formatClock(now + start * 1000)));
}
