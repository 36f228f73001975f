// Album tiles in a grid virtualised by rows; a tile opens its album.

import { useCallback, type RefObject } from 'react';
import { AlbumTile } from '../../components/album-grid/album-tile';
import { ALBUM_GAP } from '../../components/album-grid/columns';
import { useNavigation } from '../../hooks/context';
import type { Album } from '../../engine/types';
import type { AlbumGridLayout } from './use-album-grid-layout';
import { VirtualGrid } from './virtual-grid';

export interface VirtualAlbumGridProps {
  albums: readonly Album[];
  gridRef: RefObject<HTMLDivElement | null>;
  /** From `useAlbumGridLayout` over the same `gridRef`. */
  layout: AlbumGridLayout;
}

const albumKey = (album: Album) => `${album.source ?? ''}:${album.id}`;

export function VirtualAlbumGrid({ albums, gridRef, layout }: VirtualAlbumGridProps) {
  const { openAlbum } = useNavigation();
  const { coverWidth } = layout;
  const renderAlbum = useCallback(
    (album: Album, index: number) => <AlbumTile album={album} index={index} coverWidth={coverWidth} onOpen={openAlbum} />,
    [openAlbum, coverWidth],
  );
  return (
    <VirtualGrid<Album>
      gridRef={gridRef}
      items={albums}
      columns={layout.columns}
      rowHeight={layout.rowHeight}
      gap={ALBUM_GAP}
      keyOf={albumKey}
      renderItem={renderAlbum}
    />
  );
}
