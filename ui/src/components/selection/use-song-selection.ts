// Selection of songs in a list, for the track lists and search results: tap to select, double
// tap to play one song, and the floating bar's actions on the selected songs in list order.

import { useCallback, useMemo, useRef, useState } from 'react';
import { useServices } from '../../hooks/context';
import type { Song } from '../../engine/types';
import { EMPTY_SELECTION, selectedInOrder, tapSong, type SelectionState } from './selection';

export interface SongSelection {
  selected: ReadonlySet<string>;
  count: number;
  /** A tap on a song row. */
  tap(song: Song): void;
  clear(): void;
  /** Plays the selected songs in list order and clears the selection. */
  playSelected(): void;
  /** Appends the selected songs one by one in list order and clears the selection. */
  addSelected(): void;
}

export function useSongSelection(songs: readonly Song[]): SongSelection {
  const { player, clock } = useServices();
  const [state, setRendered] = useState<SelectionState>(EMPTY_SELECTION);
  // Taps read the latest state even before React re-rendered after the previous one.
  const latest = useRef(state);
  const setState = useCallback((next: SelectionState) => {
    latest.current = next;
    setRendered(next);
  }, []);

  const tap = useCallback(
    (song: Song) => {
      const result = tapSong(latest.current, song.id, clock.now());
      setState(result.state);
      if (result.play) player.addToQueueAndPlay([song]);
    },
    [clock, player, setState],
  );

  return useMemo(() => {
    const clear = () => setState(EMPTY_SELECTION);
    return {
      selected: state.selected,
      count: state.selected.size,
      tap,
      clear,
      playSelected: () => {
        player.addToQueueAndPlay(selectedInOrder(songs, state.selected));
        clear();
      },
      addSelected: () => {
        for (const song of selectedInOrder(songs, state.selected)) player.addToQueue(song);
        clear();
      },
    };
  }, [state, tap, songs, player, setState]);
}
