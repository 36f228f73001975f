// The operator's favourite and custom stations as React state, re-read after every change.

import { useCallback, useSyncExternalStore } from 'react';
import { useServices } from '../../app/context';
import type { Station } from '../../engine/types';

export function useStationLists(): { favorites: Station[]; custom: Station[] } {
  const { radio } = useServices();
  const subscribe = useCallback((listener: () => void) => radio.subscribe(listener), [radio]);
  const favorites = useSyncExternalStore(subscribe, radio.favorites);
  const custom = useSyncExternalStore(subscribe, radio.customStations);
  return { favorites, custom };
}
