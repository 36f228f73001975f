// The artist page: picture, name and album count, "Shuffle Artist", the Auto DJ star, the
// biography and the artist's albums with their years.

import { Shuffle, User } from 'lucide-react';
import { useConnection, useNavigation, useServices } from '../../hooks/context';
import { AlbumGrid } from '../../components/album-grid/album-grid';
import { Cover, coverUrl } from '../../components/cover';
import { usePreferences } from '../../hooks/use-preferences';
import { useStoreSelector } from '../../hooks/store';
import { shuffled } from '../../engine/shuffle';
import type { Album, Artist, Song } from '../../engine/types';
import { ArtistBio } from '../bios/artist-bio';
import { AutoDjToggle } from './auto-dj-toggle';
import { BackButton } from './back-button';
import { countWord } from './counts';
import { useBusyAction } from './use-busy-action';
import { useLoad } from './use-load';
import './browse.css';

const NO_ALBUMS: readonly Album[] = [];

export function ArtistDetail({ artist }: { artist: Pick<Artist, 'id' | 'name'> & Partial<Artist> }) {
  const connection = useConnection();
  const { client } = connection;
  const { libraryRefresh } = useNavigation();
  const { player, favorites } = useServices();
  const { autoDj } = usePreferences();
  const starred = useStoreSelector(favorites, (state) => state.favoriteArtistIds.has(artist.id));
  const loaded = useLoad(client && artist.id ? () => client.getArtist(artist.id) : null, [client, artist.id, libraryRefresh]);
  const albums = loaded.data?.album ?? NO_ALBUMS;
  const albumCount = loaded.data ? albums.length : (artist.albumCount ?? 0);

  const [shuffling, shuffle] = useBusyAction(async () => {
    if (!client) return;
    const songs: Song[] = [];
    for (const album of albums) {
      try {
        songs.push(...(await client.getAlbum(album.id)).song);
      } catch {
        // A failing album is left out of the shuffle.
      }
    }
    if (songs.length > 0) player.addToQueueAndPlay(shuffled(songs, Math.random));
  });

  return (
    <div className="browse-page detail-page">
      <BackButton />
      <header className="detail-header detail-header-artist">
        <Cover
          src={artist.id ? coverUrl(connection, artist.id, 400, loaded.data?.artist.source ?? artist.source) : undefined}
          className="detail-artist-picture"
          fallback={User}
        />
        <div className="detail-info">
          <p className="detail-caption">Artist</p>
          <h1 className="detail-title">{artist.name}</h1>
          <p className="detail-line">{countWord(albumCount, 'album')}</p>
          <div className="detail-actions">
            <button type="button" className="detail-action detail-action-primary" disabled={albums.length === 0} onClick={shuffle}>
              <Shuffle aria-hidden="true" />
              {shuffling ? 'Shuffling…' : 'Shuffle Artist'}
            </button>
            {autoDj && <AutoDjToggle on={starred} onToggle={() => void favorites.toggleStarArtist(artist.id)} />}
          </div>
        </div>
      </header>
      <ArtistBio artist={artist} />
      <h2 className="detail-section">Albums</h2>
      {loaded.loading && albums.length === 0 ? (
        <p className="browse-note">Loading albums…</p>
      ) : (
        <AlbumGrid albums={albums} showYear emptyMessage="No albums found." />
      )}
    </div>
  );
}
