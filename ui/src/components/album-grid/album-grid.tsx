// A grid of album tiles with an optional title, a loading state and an empty message. The
// column count follows the cover size preference and the window width.

import { useCallback, useContext } from 'react';
import { NavigationContext } from '../../hooks/context';
import type { Album } from '../../engine/types';
import { usePreferences } from '../../hooks/use-preferences';
import { AlbumTile } from './album-tile';
import { albumColumns, albumTileCoverWidth } from './columns';
import { useWindowWidth } from './use-window-width';
import './album-grid.css';

/** Tiles that fade in when the grid appears: about the first screenful. */
const RISING_TILES = 12;

export interface AlbumGridProps {
  albums: readonly Album[];
  /** Opens an album (the frame's album detail unless given). */
  onOpen?: (album: Album) => void;
  /** Search text marked in the album names. */
  highlight?: string;
  title?: string;
  loading?: boolean;
  emptyMessage?: string;
  showYear?: boolean;
}

export function AlbumGrid({ albums, onOpen, highlight, title, loading, emptyMessage, showYear }: AlbumGridProps) {
  const navigation = useContext(NavigationContext);
  const { coverSize } = usePreferences();
  const windowWidth = useWindowWidth();
  const columns = albumColumns(coverSize, windowWidth);
  const coverWidth = albumTileCoverWidth(coverSize, windowWidth);
  // The same function from render to render, so the memoised tiles are not drawn again.
  const open = useCallback((album: Album) => (onOpen ? onOpen(album) : navigation?.openAlbum(album)), [onOpen, navigation]);
  return (
    <section className="album-grid-section">
      {title && <h2 className="album-grid-title">{title}</h2>}
      {albums.length === 0 ? (
        loading ? (
          <p className="album-grid-note">
            <span className="spinner" aria-hidden="true" /> Loading…
          </p>
        ) : (
          <p className="album-grid-note">{emptyMessage ?? 'Nothing here yet.'}</p>
        )
      ) : (
        <div className="album-grid" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
          {albums.map((album, index) => (
            <AlbumTile
              key={`${album.source ?? ''}:${album.id}`}
              album={album}
              index={index}
              coverWidth={coverWidth}
              rise={index < RISING_TILES}
              onOpen={open}
              highlight={highlight}
              showYear={showYear}
            />
          ))}
        </div>
      )}
    </section>
  );
}
