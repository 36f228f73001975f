// The shape of a virtualised album grid: columns by cover size and window width, and the row
// height from the measured tile width plus the text under the cover.

import type { RefObject } from 'react';
import { albumColumns, albumTileCoverWidth, tileWidth } from '../../components/album-grid/columns';
import { useWindowWidth } from '../../components/album-grid/use-window-width';
import { usePreferences } from '../../hooks/use-preferences';
import { useElementWidth } from './use-element-width';

const TILE_TEXT = 74;
const UNMEASURED_TILE = 180;

export interface AlbumGridLayout {
  columns: number;
  rowHeight: number;
  /** What each tile asks its cover for. */
  coverWidth: number;
}

export function useAlbumGridLayout(gridRef: RefObject<HTMLElement | null>): AlbumGridLayout {
  const { coverSize } = usePreferences();
  const gridWidth = useElementWidth(gridRef);
  const windowWidth = useWindowWidth();
  const columns = albumColumns(coverSize, windowWidth);
  const rowHeight = (gridWidth > 0 ? tileWidth(gridWidth, columns) : UNMEASURED_TILE) + TILE_TEXT;
  return { columns, rowHeight, coverWidth: albumTileCoverWidth(coverSize, windowWidth) };
}
