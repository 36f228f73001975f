// Album tiles in a grid virtualised by rows; a tile opens its album.

import type { RefObject } from 'react';
import { AlbumTile } from '../../components/album-grid/album-tile';
import { ALBUM_GAP } from '../../components/album-grid/columns';
import { useNavigation } from '../../hooks/context';
import type { Album } from '../../engine/types';
import { VirtualGrid } from './virtual-grid';

export interface VirtualAlbumGridProps {
  albums: readonly Album[];
  gridRef: RefObject<HTMLDivElement | null>;
  /** From `useAlbumGridLayout` over the same `gridRef`. */
  layout: { columns: number; rowHeight: number };
}

export function VirtualAlbumGrid({ albums, gridRef, layout }: VirtualAlbumGridProps) {
  const { openAlbum } = useNavigation();
  return (
    <VirtualGrid<Album>
      gridRef={gridRef}
      items={albums}
      columns={layout.columns}
      rowHeight={layout.rowHeight}
      gap={ALBUM_GAP}
      keyOf={(album) => `${album.source ?? ''}:${album.id}`}
      renderItem={(album, index) => <AlbumTile album={album} index={index} onOpen={openAlbum} />}
    />
  );
}
