// The year page: the year (or "Unknown year"), album and song counts, "Shuffle Year" and the
// year's albums.

import { useConnection, useNavigation, useServices } from '../../hooks/context';
import type { Album } from '../../engine/types';
import { AlbumGroupPage } from './album-group-page';
import { albumsAndSongs } from './counts';
import { useBusyAction } from './use-busy-action';
import { useLoad } from './use-load';
import { collectYearSongs, yearCache, yearLabel } from './year-buckets';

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
    <AlbumGroupPage
      caption="Year"
      title={yearLabel(bucket, yearKey)}
      counts={albumsAndSongs(albums.length, bucket?.songs ?? 0)}
      shuffleLabel="Shuffle Year"
      shuffling={shuffling}
      onShuffle={shuffle}
      albums={albums}
      loading={loaded.loading}
      emptyMessage="No albums in this year"
    />
  );
}
