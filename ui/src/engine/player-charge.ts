// Charging song starts in paid coin-op mode, as pure rules. A start is charged when it first
// sounds, never at load: a stream that never plays costs nothing. The same song sounding again
// (a resume, a re-opened stall, a retry) is not a new start.

import { isPaidMode, songCharge } from './credits';
import type { Preferences } from './types';

export interface ChargeState {
  /** The id of the song charged last. */
  lastChargedId: string | undefined;
  /** Paid songs started (the song counter behind "every n-th song spends a credit"). */
  counter: number;
}

/** One start of a song: its id, and whether Auto DJ picked it after the queue ran out. */
export interface SongStart {
  id: string;
  autoDjPick: boolean;
}

export const NOTHING_CHARGED: ChargeState = Object.freeze({ lastChargedId: undefined, counter: 0 });

/** Whether this start needs a credit in the bank: a paid start that is not a free Auto DJ pick. */
export function startNeedsCredit(state: ChargeState, start: SongStart, prefs: Preferences): boolean {
  return isPaidMode(prefs) && start.id !== state.lastChargedId && !start.autoDjPick;
}

/** The charge when a start sounds: whether to spend a credit and whether to record a played song. */
export function chargeOnSound(
  state: ChargeState,
  start: SongStart,
  prefs: Preferences,
): { state: ChargeState; spend: boolean; record: boolean } {
  if (!isPaidMode(prefs) || start.id === state.lastChargedId) return { state, spend: false, record: false };
  const charge = songCharge(state.counter, start.autoDjPick, prefs.creditSongsPerCredit);
  return { state: { lastChargedId: start.id, counter: charge.counter }, spend: charge.spend, record: true };
}
