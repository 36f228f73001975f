// The preferences record, re-read (and the component re-rendered) whenever it is written.

import { useCallback, useSyncExternalStore } from 'react';
import type { PreferencesStore } from '../engine/preferences';
import type { Preferences } from '../engine/types';
import { useServices } from './context';

/** The preferences of the frame's services. */
export function usePreferences(): Preferences {
  return usePreferencesOf(useServices().prefs);
}

/** The preferences of a given store, for the frame itself, which holds the services before it provides them. */
export function usePreferencesOf(prefs: PreferencesStore): Preferences {
  const subscribe = useCallback((listener: () => void) => prefs.subscribe(listener), [prefs]);
  return useSyncExternalStore(subscribe, prefs.snapshot);
}
