// The year page: the year (or "Unknown year"), album and song counts, "Shuffle Year" and the
// year's albums.

import { Shuffle } from 'lucide-react';
import { useConnection, useNavigation, useServices } from '../../app/context';
import { AlbumGrid } from '../../components/album-grid/album-grid';
import type { Album } from '../../engine/types';
import { BackButton } from './back-button';
import { albumsAndSongs } from './counts';
import { useBusyAction } from './use-busy-action';
import { useLoad } from './use-load';
import { collectYearSongs, yearCache, yearLabel } from './year-buckets';
import './browse.css';

const NO_ALBUMS: readonly Album[] = [];

export function YearDetail({ yearKey }: { yearKey: string }) {
  const { client } = useConnection();
  const { libraryRefresh } = useNavigation();
  const { player } = useServices();
  const loaded = useLoad(client ? () => yearCache.get(client, libraryRefresh, true) : null, [client, libraryRefresh]);
  const bucket = loaded.data?.find((candidate) => candidate.key === yearKey);
  const albums = bucket?.albums ?? NO_ALBUMS;

  const [shuffling, shuffle] = useBusyAction(async () => {
    if (!client || albums.length === 0) return;
    const songs = await collectYearSongs(albums, async (album) => (await client.getAlbum(album.id)).song, Math.random);
    if (songs.length > 0) player.addToQueueAndPlay(songs);
  });

  return (
    <div className="browse-page detail-page">
      <BackButton />
      <header className="detail-header detail-header-plain">
        <div className="detail-info">
          <p className="detail-caption">Year</p>
          <h1 className="detail-title">{yearLabel(bucket, yearKey)}</h1>
          <p className="detail-line">{albumsAndSongs(albums.length, bucket?.songs ?? 0)}</p>
          <div className="detail-actions">
            <button type="button" className="detail-action detail-action-primary" onClick={shuffle}>
              <Shuffle aria-hidden="true" />
              {shuffling ? 'Shuffling…' : 'Shuffle Year'}
            </button>
          </div>
        </div>
      </header>
      <AlbumGrid albums={albums} loading={loaded.loading} emptyMessage="No albums in this year" />
    </div>
  );
}
