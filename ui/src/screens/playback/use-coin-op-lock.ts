// Whether the playback controls are locked for coin operation.

import { usePreferences } from '../../hooks/use-preferences';
import { isPaidMode } from '../../engine/credits';

/** Coin-op lock: credits are on and free play is off, so seeking and restarting are the player's call. */
export function useCoinOpLock(): boolean {
  return isPaidMode(usePreferences());
}
