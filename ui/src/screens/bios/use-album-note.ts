// An album's note for a component: looked up when the album changes, undefined until found.

import { useEffect, useState } from 'react';
import { useServices } from '../../app/context';
import type { Album } from '../../engine/types';
import type { AlbumNote } from './album-note';
import { albumNoteLookup } from './note-lookup';

export function useAlbumNote(album: Pick<Album, 'name' | 'artist'> | undefined): AlbumNote | undefined {
  const services = useServices();
  const name = album?.name ?? '';
  const artist = album?.artist ?? '';
  const [found, setFound] = useState<{ name: string; artist: string; note: AlbumNote | undefined }>();
  useEffect(() => {
    if (name === '') return undefined;
    let current = true;
    void albumNoteLookup(services)
      .find(name, artist)
      .then((note) => {
        if (current) setFound({ name, artist, note });
      });
    return () => {
      current = false;
    };
  }, [services, name, artist]);
  return found?.name === name && found.artist === artist ? found.note : undefined;
}
