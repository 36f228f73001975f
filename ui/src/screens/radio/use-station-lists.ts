// The operator's favourite and custom stations as React state, re-read after every change.

import { useMemo } from 'react';
import { useServices } from '../../hooks/context';
import { useStoreSelector } from '../../hooks/store';
import type { Station } from '../../engine/types';

export function useStationLists(): { favorites: Station[]; custom: Station[] } {
  const { radio } = useServices();
  const store = useMemo(() => ({ getState: () => radio, subscribe: (listener: () => void) => radio.subscribe(listener) }), [radio]);
  const favorites = useStoreSelector(store, (stations) => stations.favorites());
  const custom = useStoreSelector(store, (stations) => stations.customStations());
  return { favorites, custom };
}
