// The frame's navigation state and the operations screens call through `useNavigation()`.

import { useCallback, useEffect, useMemo, useReducer, useRef } from 'react';
import type { Clock } from '../engine/clock';
import type { Album, Preferences } from '../engine/types';
import type { Navigation } from '../hooks/context';
import {
  INITIAL_NAVIGATION,
  NAVIGATION_GUARD_MS,
  isTabView,
  navigationReducer,
  type ArtistSubject,
  type DetailSubject,
  type NavigationState,
  type ViewId,
} from '../navigation/model';

export interface NavigationHandle {
  state: NavigationState;
  navigation: Navigation;
}

/**
 * `closeLyrics` runs on every tab switch and every detail screen actually opened; a switched-off
 * current tab sends the interface to the first enabled one.
 */
export function useNavigationState(
  prefs: Preferences,
  clock: Clock,
  libraryRefresh: number,
  closeLyrics: () => void,
): NavigationHandle {
  const [state, dispatch] = useReducer(navigationReducer, INITIAL_NAVIGATION);
  const latest = useRef({ state, closeLyrics });
  latest.current = { state, closeLyrics };

  useEffect(() => {
    dispatch({ type: 'redirect', prefs, now: clock.now() });
  }, [state.view, prefs, clock]);

  const navigate = useCallback(
    (view: ViewId) => {
      if (!isTabView(view)) return;
      latest.current.closeLyrics();
      dispatch({ type: 'navigate', view, now: clock.now() });
    },
    [clock],
  );

  const open = useCallback(
    (subject: DetailSubject) => {
      const now = clock.now();
      if (now - latest.current.state.lastChange >= NAVIGATION_GUARD_MS) latest.current.closeLyrics();
      dispatch({ type: 'open', subject, now });
    },
    [clock],
  );

  const navigation = useMemo<Navigation>(
    () => ({
      view: state.view,
      navigate,
      openAlbum: (album: Album) => open({ view: 'album-detail', album }),
      openArtist: (artist: ArtistSubject) => open({ view: 'artist-detail', artist }),
      openGenre: (genre: string) => open({ view: 'genre-detail', genre }),
      openYear: (yearKey: string) => open({ view: 'year-detail', yearKey }),
      back: () => dispatch({ type: 'back', now: clock.now() }),
      libraryRefresh,
      searchReset: state.searchReset,
    }),
    [state.view, state.searchReset, libraryRefresh, navigate, open, clock],
  );
  return { state, navigation };
}
