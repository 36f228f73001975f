// Column counts of the browse grids by window width: album grids follow the cover size
// preference, the artist grid and the genre and year card grids have fixed steps.

import type { CoverSize } from '../../engine/types';

const BREAKPOINTS = [640, 768, 1024, 1280, 1536] as const;

const ALBUM_COLUMNS: Record<CoverSize, readonly number[]> = {
  sm: [3, 4, 5, 6, 8, 10],
  md: [2, 3, 4, 5, 6, 7],
  lg: [2, 2, 3, 4, 5, 6],
};

/** 0 below 640 px, then one step for each breakpoint reached. */
function step(width: number): number {
  return BREAKPOINTS.filter((breakpoint) => width >= breakpoint).length;
}

export function albumColumns(coverSize: CoverSize, width: number): number {
  return (ALBUM_COLUMNS[coverSize] ?? ALBUM_COLUMNS.md)[step(width)];
}

export function artistColumns(width: number): number {
  if (width >= 1280) return 5;
  if (width >= 768) return 4;
  return width >= 640 ? 3 : 2;
}

export function cardColumns(width: number): number {
  if (width >= 768) return 4;
  return width >= 640 ? 3 : 2;
}

export const ALBUM_GAP = 16;

/** Width of one of `columns` tiles across `gridWidth` with the album gap between them. */
export function tileWidth(gridWidth: number, columns: number): number {
  return (gridWidth - ALBUM_GAP * (columns - 1)) / columns;
}

/**
 * The width album tiles ask their covers for: a tile of a grid as wide as the window, which no
 * grid exceeds. It depends on nothing but the preference and the window, so the album-art
 * warm-up asks for the same covers as the grids.
 */
export function albumTileCoverWidth(coverSize: CoverSize, windowWidth: number): number {
  return Math.ceil(tileWidth(windowWidth, albumColumns(coverSize, windowWidth)));
}
