// The genre page: name, album count, "Shuffle Genre" and the genre's albums.

import { useConnection, useNavigation, useServices } from '../../hooks/context';
import { shuffled } from '../../engine/shuffle';
import type { Album } from '../../engine/types';
import { AlbumGroupPage } from './album-group-page';
import { countWord } from './counts';
import { useBusyAction } from './use-busy-action';
import { useLoad } from './use-load';

const NO_ALBUMS: readonly Album[] = [];

export function GenreDetail({ genre }: { genre: string }) {
  const { client } = useConnection();
  const { libraryRefresh } = useNavigation();
  const { player } = useServices();
  const loaded = useLoad(client ? () => client.getAllAlbums('byGenre', { genre }, 100000) : null, [client, genre, libraryRefresh]);
  const albums = loaded.data ?? NO_ALBUMS;

  const [shuffling, shuffle] = useBusyAction(async () => {
    const songs = (await client?.getAllSongsByGenre(genre)) ?? [];
    if (songs.length > 0) player.addToQueueAndPlay(shuffled(songs, Math.random));
  });

  return (
    <AlbumGroupPage
      caption="Genre"
      title={genre}
      counts={countWord(albums.length, 'album')}
      shuffleLabel="Shuffle Genre"
      shuffling={shuffling}
      onShuffle={shuffle}
      albums={albums}
      loading={loaded.loading}
      emptyMessage={`No albums in ${genre}`}
    />
  );
}
