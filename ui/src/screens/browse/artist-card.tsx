// An artist in the Artists grid: round picture (a person icon without one), name and album count.

import { Disc3, User } from 'lucide-react';
import { useConnection } from '../../hooks/context';
import { Cover, coverUrl } from '../../components/cover';
import type { Artist } from '../../engine/types';

export function ArtistCard({ artist, onOpen }: { artist: Artist; onOpen: (artist: Artist) => void }) {
  const connection = useConnection();
  return (
    <button type="button" className="artist-card glass" onClick={() => onOpen(artist)}>
      <Cover src={coverUrl(connection, artist.id, 200, artist.source)} className="artist-card-picture" fallback={User} />
      <span className="artist-card-name">{artist.name}</span>
      <span className="artist-card-count">
        <Disc3 aria-hidden="true" />
        {artist.albumCount ?? 0} albums
      </span>
    </button>
  );
}
