// The player's radio state as the station lists need it, and the tap rule shared by every list.

import { useServices } from '../../hooks/context';
import { useStoreSelector } from '../../hooks/store';
import { CUSTOM_GENRE } from '../../engine/radio';
import type { Station } from '../../engine/types';

export interface StationPlayer {
  /** The selected (playing or failing) station, or null. */
  station: Station | null;
  error: string | null;
  reconnecting: boolean;
  /** Stops the selected station when it plays fine; otherwise plays this one (a failed one retries). */
  tap(station: Pick<Station, 'id' | 'name' | 'url'>): void;
  /** Stops the radio when this station is the selected one. */
  stopIfSelected(id: string): void;
  /** The row state of a station. */
  rowState(id: string): { selected: boolean; error: boolean; reconnecting: boolean };
}

export function useStationPlayer(): StationPlayer {
  const { player } = useServices();
  const station = useStoreSelector(player, (state) => state.radio);
  const error = useStoreSelector(player, (state) => state.radioError);
  const reconnecting = useStoreSelector(player, (state) => state.reconnecting);
  return {
    station,
    error,
    reconnecting,
    tap({ id, name, url }) {
      if (station?.id === id && !error) player.stopRadio();
      else player.playRadio({ id, name, url, genre: CUSTOM_GENRE });
    },
    stopIfSelected(id) {
      if (station?.id === id) player.stopRadio();
    },
    rowState(id) {
      const selected = station?.id === id;
      return { selected, error: selected && error !== null, reconnecting: selected && reconnecting };
    },
  };
}
