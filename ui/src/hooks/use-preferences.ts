// The preferences record, re-read (and the component re-rendered) whenever it is written.

import { useMemo } from 'react';
import type { PreferencesStore } from '../engine/preferences';
import type { Preferences } from '../engine/types';
import { useServices } from './context';
import { useStore } from './store';

/** The preferences of the frame's services. */
export function usePreferences(): Preferences {
  return usePreferencesOf(useServices().prefs);
}

/** The preferences of a given store, for the frame itself, which holds the services before it provides them. */
export function usePreferencesOf(prefs: PreferencesStore): Preferences {
  const store = useMemo(() => ({ getState: prefs.snapshot, subscribe: (listener: () => void) => prefs.subscribe(listener) }), [prefs]);
  return useStore(store);
}
