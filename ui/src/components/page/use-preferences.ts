// The operator's preferences as React state: the component re-renders when they are written.

import { useCallback, useSyncExternalStore } from 'react';
import { useServices } from '../../app/context';
import type { Preferences } from '../../engine/types';

export function usePreferences(): Preferences {
  const { prefs } = useServices();
  const subscribe = useCallback((listener: () => void) => prefs.subscribe(listener), [prefs]);
  return useSyncExternalStore(subscribe, prefs.snapshot);
}
