// The preferences record, re-read (and the component re-rendered) whenever it is written.

import { useCallback, useSyncExternalStore } from 'react';
import type { PreferencesStore } from '../engine/preferences';
import type { Preferences } from '../engine/types';

export function usePreferences(prefs: PreferencesStore): Preferences {
  const subscribe = useCallback((listener: () => void) => prefs.subscribe(listener), [prefs]);
  return useSyncExternalStore(subscribe, prefs.snapshot);
}
