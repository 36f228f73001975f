// The album of the day: one card, all of it a button that opens the album.

import { ArrowRight, Disc3 } from 'lucide-react';
import { useConnection, useNavigation } from '../../hooks/context';
import { albumCoverUrl } from '../../components/album-grid/album-tile';
import { Cover } from '../../components/cover';
import type { SpotlightAlbum } from './home-picks';

export function SpotlightAlbumCard({ spotlight }: { spotlight: SpotlightAlbum }) {
  const connection = useConnection();
  const { openAlbum } = useNavigation();
  const { album, note } = spotlight;
  return (
    <button type="button" className="glass home-spotlight" onClick={() => openAlbum(album)}>
      <Cover src={albumCoverUrl(connection, album, 400)} className="home-spotlight-cover" />
      <span className="home-spotlight-text">
        <span className="home-caption">
          <Disc3 aria-hidden="true" />
          Spotlight Album
        </span>
        <span className="home-spotlight-name">{album.name}</span>
        {album.artist && <span className="home-spotlight-artist">{album.artist}</span>}
        {note && <span className="home-spotlight-note">{note.text}</span>}
        <span className="home-spotlight-link">
          Open Album
          <ArrowRight aria-hidden="true" />
        </span>
      </span>
    </button>
  );
}
