// The home screen's data in a component: the picks, fetched when the screen is built and again
// on each library refresh, and the history rows, read again whenever the play history changes.

import { useEffect, useMemo, useState } from 'react';
import { useConnection, useNavigation, useServices } from '../../hooks/context';
import { albumNoteLookup } from '../bios/note-lookup';
import { attachedSources, dayNumber, featuredPicks, historyRows, type FeaturedPicks, type HistoryRows } from './home-picks';
import { useStore } from '../../hooks/store';

export function useFeaturedPicks(): FeaturedPicks {
  const services = useServices();
  const { client } = useConnection();
  const { libraryRefresh } = useNavigation();
  const [picks, setPicks] = useState<FeaturedPicks>({ loaded: false });

  useEffect(() => {
    if (!client) {
      setPicks({ loaded: true });
      return undefined;
    }
    let current = true;
    const lookup = albumNoteLookup(services);
    // The day is read now: a screen left open past midnight keeps its picks until the next load.
    void featuredPicks(
      client,
      dayNumber(services.clock.now()),
      (album) => lookup.find(album.name, album.artist ?? ''),
      (part) => {
        if (current) setPicks((shown) => ({ ...shown, ...part }));
      },
    ).then((found) => {
      if (current) setPicks(found);
    });
    return () => {
      current = false;
    };
  }, [services, client, libraryRefresh]);

  return picks;
}

export function useHistoryRows(): HistoryRows {
  const { history } = useServices();
  const { client, localClient } = useConnection();
  const stored = useStore(history);
  return useMemo(() => historyRows(stored, attachedSources({ client, localClient })), [stored, client, localClient]);
}
