// The "Albums" tab: every album in name order, loaded in pages and shown in a grid virtualised
// by rows, with the letter rail and type-ahead.

import { useEffect, useMemo, useRef, useState } from 'react';
import { useConnection, useNavigation } from '../../hooks/context';
import { TypeAheadPill } from '../../components/letter-rail/type-ahead-pill';
import { AlbumPages, NO_ALBUMS, type AlbumPagesState } from './album-pages';
import { albumTotal } from './counts';
import { useAlbumGridLayout } from './use-album-grid-layout';
import { useGridLetters } from './use-grid-letters';
import { VirtualAlbumGrid } from './virtual-album-grid';
import './browse.css';

export function AlbumsScreen() {
  const { client } = useConnection();
  const { libraryRefresh } = useNavigation();
  const [state, setState] = useState<AlbumPagesState>(NO_ALBUMS);
  const pages = useMemo(() => new AlbumPages(setState), []);
  const gridRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    void pages.load(client);
    return () => pages.cancel();
  }, [pages, client, libraryRefresh]);

  const layout = useAlbumGridLayout(gridRef);
  const { rootRef, typed } = useGridLetters(state.albums, gridRef, layout.columns, layout.rowHeight);

  return (
    <div ref={rootRef} className="browse-page">
      <TypeAheadPill buffer={typed} />
      <h1 className="browse-heading">All Albums</h1>
      <p className="browse-subline">{albumTotal(state.albums.length)}</p>
      {state.error && <p className="browse-error">{state.error}</p>}
      {state.albums.length === 0 && state.loading && (
        <p className="browse-note">
          <span className="spinner" aria-hidden="true" /> Loading albums…
        </p>
      )}
      {state.albums.length === 0 && !state.loading && !state.error && <p className="browse-note">No albums found.</p>}
      <VirtualAlbumGrid gridRef={gridRef} albums={state.albums} layout={layout} />
    </div>
  );
}
