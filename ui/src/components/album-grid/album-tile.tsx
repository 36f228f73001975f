// One album in a grid: square cover (or a disc on a gradient), an optional "Local" badge, the
// name with the search match marked, the year when asked for, and the artist.

import { Folder } from 'lucide-react';
import { memo, type CSSProperties } from 'react';
import { useConnection, type Connection } from '../../hooks/context';
import type { Album } from '../../engine/types';
import { Cover, coverUrl } from '../cover';
import { Highlight } from '../highlight';
import { usePreferences } from '../../hooks/use-preferences';
import { ErrorBoundary } from '../error-boundary';
import './album-grid.css';

export interface AlbumTileProps {
  album: Album;
  /** Position in its grid: the first screenful loads its cover first. */
  index: number;
  /** The CSS width its cover is asked for (`albumTileCoverWidth`). */
  coverWidth: number;
  /** Fades the tile in as it appears, staggered by `index` (only for short grids shown at once). */
  rise?: boolean;
  onOpen: (album: Album) => void;
  highlight?: string;
  showYear?: boolean;
}

/** The cover address of an album shown `size` CSS pixels wide: local albums from the local server. */
export function albumCoverUrl(connection: Connection, album: Album, size: number): string | undefined {
  const id = album.coverArt ?? (album.source === 'local' ? album.id : undefined);
  return coverUrl(connection, id, size, album.source);
}

function AlbumTileContent({ album, index, coverWidth, rise, onOpen, highlight, showYear }: AlbumTileProps) {
  const connection = useConnection();
  const { sourceBadges } = usePreferences();
  const badge = album.source === 'local' && sourceBadges && connection.client?.hasBothSources() === true;
  const style = rise ? ({ '--tile-delay': `${40 * Math.min(index, 8)}ms` } as CSSProperties) : undefined;
  return (
    <button type="button" className={rise ? 'album-tile album-tile-rise' : 'album-tile'} style={style} onClick={() => onOpen(album)}>
      <span className="album-tile-cover">
        <Cover src={albumCoverUrl(connection, album, coverWidth)} className="album-tile-img" priority={index < 12 ? 'high' : 'low'} />
        {badge && <LocalBadge />}
      </span>
      <span className="album-tile-name">
        <Highlight text={album.name} query={highlight} />
      </span>
      {showYear && album.year ? <span className="album-tile-year">{album.year}</span> : null}
      <span className="album-tile-artist">{album.artist}</span>
    </button>
  );
}

export function LocalBadge() {
  return (
    <span className="local-badge">
      <Folder aria-hidden="true" />
      Local
    </span>
  );
}

/**
 * An album tile, in its own error boundary: a row that fails shows a stand-in, not a blank kiosk.
 * Memoised: a grid that renders again for another reason leaves unchanged tiles alone.
 */
export const AlbumTile = memo(function AlbumTile(props: AlbumTileProps) {
  return (
    <ErrorBoundary name="an album tile" resetKey={props.album}>
      <AlbumTileContent {...props} />
    </ErrorBoundary>
  );
});
