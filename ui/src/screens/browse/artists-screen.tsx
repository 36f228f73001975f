// The "Artists" tab: every artist in a grid virtualised by rows, with the letter rail and
// type-ahead.

import { useCallback, useRef } from 'react';
import { useConnection, useNavigation } from '../../hooks/context';
import { artistColumns } from '../../components/album-grid/columns';
import { useWindowWidth } from '../../components/album-grid/use-window-width';
import { TypeAheadPill } from '../../components/letter-rail/type-ahead-pill';
import type { Artist } from '../../engine/types';
import { ArtistCard } from './artist-card';
import { useLoad } from './use-load';
import { useGridLetters } from './use-grid-letters';
import { VirtualGrid } from './virtual-grid';
import './browse.css';

const ROW_HEIGHT = 156;
const GAP = 12;
const NO_ARTISTS: readonly Artist[] = [];
const artistKey = (artist: Artist) => `${artist.source ?? ''}:${artist.id}`;

export function ArtistsScreen() {
  const { client } = useConnection();
  const { libraryRefresh, openArtist } = useNavigation();
  const gridRef = useRef<HTMLDivElement>(null);
  const loaded = useLoad(client ? () => client.getArtists() : null, [client, libraryRefresh]);
  const artists = loaded.data ?? NO_ARTISTS;
  const columns = artistColumns(useWindowWidth());
  const renderArtist = useCallback((artist: Artist) => <ArtistCard artist={artist} onOpen={openArtist} />, [openArtist]);

  const { rootRef, typed } = useGridLetters(artists, gridRef, columns, ROW_HEIGHT);

  return (
    <div ref={rootRef} className="browse-page">
      <TypeAheadPill buffer={typed} />
      <h1 className="browse-heading">Artists</h1>
      {artists.length === 0 && <p className="browse-note">{loaded.loading ? 'Loading artists…' : 'No artists found.'}</p>}
      <VirtualGrid<Artist>
        gridRef={gridRef}
        items={artists}
        columns={columns}
        rowHeight={ROW_HEIGHT}
        gap={GAP}
        keyOf={artistKey}
        renderItem={renderArtist}
      />
    </div>
  );
}
