// The genre page: name, album count, "Shuffle Genre" and the genre's albums.

import { Shuffle } from 'lucide-react';
import { useConnection, useNavigation, useServices } from '../../app/context';
import { AlbumGrid } from '../../components/album-grid/album-grid';
import { shuffled } from '../../engine/shuffle';
import type { Album } from '../../engine/types';
import { BackButton } from './back-button';
import { countWord } from './counts';
import { useBusyAction } from './use-busy-action';
import { useLoad } from './use-load';
import './browse.css';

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
    <div className="browse-page detail-page">
      <BackButton />
      <header className="detail-header detail-header-plain">
        <div className="detail-info">
          <p className="detail-caption">Genre</p>
          <h1 className="detail-title">{genre}</h1>
          <p className="detail-line">{countWord(albums.length, 'album')}</p>
          <div className="detail-actions">
            <button type="button" className="detail-action detail-action-primary" onClick={shuffle}>
              <Shuffle aria-hidden="true" />
              {shuffling ? 'Shuffling…' : 'Shuffle Genre'}
            </button>
          </div>
        </div>
      </header>
      <AlbumGrid albums={albums} loading={loaded.loading} emptyMessage={`No albums in ${genre}`} />
    </div>
  );
}
