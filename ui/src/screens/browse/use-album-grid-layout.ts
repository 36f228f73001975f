// The shape of a virtualised album grid: columns by cover size and window width, and the row
// height from the measured tile width plus the text under the cover.

import type { RefObject } from 'react';
import { albumColumns, tileWidth } from '../../components/album-grid/columns';
import { useWindowWidth } from '../../components/album-grid/use-window-width';
import { usePreferences } from '../../hooks/use-preferences';
import { useElementWidth } from './use-element-width';

const TILE_TEXT = 74;
const UNMEASURED_TILE = 180;

export function useAlbumGridLayout(gridRef: RefObject<HTMLElement | null>): { columns: number; rowHeight: number } {
  const { coverSize } = usePreferences();
  const gridWidth = useElementWidth(gridRef);
  const columns = albumColumns(coverSize, useWindowWidth());
  const rowHeight = (gridWidth > 0 ? tileWidth(gridWidth, columns) : UNMEASURED_TILE) + TILE_TEXT;
  return { columns, rowHeight };
}
