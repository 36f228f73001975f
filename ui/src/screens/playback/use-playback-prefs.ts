// The operator's preferences for the playback surfaces; they re-render when a preference is written.

import { useCallback, useSyncExternalStore } from 'react';
import { useServices } from '../../app/context';
import { isPaidMode } from '../../engine/credits';
import type { Preferences } from '../../engine/types';

export function usePlaybackPrefs(): Preferences {
  const { prefs } = useServices();
  const subscribe = useCallback((listener: () => void) => prefs.subscribe(listener), [prefs]);
  return useSyncExternalStore(subscribe, prefs.snapshot);
}

/** Coin-op lock: credits are on and free play is off, so seeking and restarting are the player's call. */
export function useCoinOpLock(): boolean {
  return isPaidMode(usePlaybackPrefs());
}
