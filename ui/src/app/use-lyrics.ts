// The lyrics of the song playing now: asked of the source that owns the song whenever the song
// or the clients change; an answer for a song no longer current is dropped.

import { useEffect, useRef, useState } from 'react';
import { useStoreSelector } from '../hooks/store';
import type { PlayerState } from '../engine/player';
import type { ReadableStore } from '../engine/state-store';
import type { Lyrics } from '../engine/types';
import type { Connection } from '../hooks/context';

export interface LyricsState {
  lyrics: Lyrics | null;
  loading: boolean;
}

export function useCurrentLyrics(
  player: ReadableStore<Pick<PlayerState, 'current'>>,
  { client, localClient }: Connection,
): LyricsState {
  const current = useStoreSelector(player, (state) => state.current);
  const song = useRef(current);
  song.current = current;
  const [state, setState] = useState<LyricsState>({ lyrics: null, loading: false });
  const id = current?.id;

  useEffect(() => {
    const playing = song.current;
    if (!playing) {
      setState({ lyrics: null, loading: false });
      return undefined;
    }
    let live = true;
    setState({ lyrics: null, loading: true });
    const ask =
      playing.source === 'local' && localClient ? localClient.getLyrics(playing) : client?.getLyrics(playing);
    Promise.resolve(ask)
      .catch(() => undefined)
      .then((lyrics) => {
        if (live) setState({ lyrics: lyrics ?? null, loading: false });
      });
    return () => {
      live = false;
    };
  }, [id, client, localClient]);
  return state;
}
