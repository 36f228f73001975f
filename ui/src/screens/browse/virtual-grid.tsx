// A grid virtualised by rows inside the page's scroll container: rows sit at multiples of the
// row height and only the visible rows plus 3 above and 3 below are built. Empty cells pad the
// last row. `keyOf` and `renderItem` should keep their identity across renders (module-level
// functions or useCallback): rows are memoised on them.

import { useVirtualizer } from '@tanstack/react-virtual';
import { memo, useEffect, useLayoutEffect, useState, type ReactNode, type RefObject } from 'react';
import { usePage } from '../../components/page/page-context';

export interface VirtualGridProps<T> {
  items: readonly T[];
  columns: number;
  rowHeight: number;
  gap: number;
  keyOf: (item: T) => string;
  renderItem: (item: T, index: number) => ReactNode;
  gridRef: RefObject<HTMLDivElement | null>;
  className?: string;
}

/** Where the grid starts inside the scrolled content (0 while the page is not laid out). */
export function gridOffset(scroller: HTMLElement, grid: HTMLElement): number | undefined {
  if (scroller.getClientRects().length === 0) return undefined;
  return grid.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
}

/** Scrolls the row holding item `index` to the top of the page. */
export function scrollItemToTop(scroller: HTMLElement | null, grid: HTMLElement | null, index: number, columns: number, rowHeight: number) {
  if (!scroller || !grid) return;
  const offset = gridOffset(scroller, grid);
  if (offset !== undefined) scroller.scrollTop = offset + Math.floor(index / columns) * rowHeight;
}

export function VirtualGrid<T>({ items, columns, rowHeight, gap, keyOf, renderItem, gridRef, className }: VirtualGridProps<T>) {
  const { scroller } = usePage();
  const [margin, setMargin] = useState(0);
  const rowCount = Math.ceil(items.length / Math.max(1, columns));

  useLayoutEffect(() => {
    const grid = gridRef.current;
    if (!scroller || !grid) return undefined;
    const update = () => {
      const offset = gridOffset(scroller, grid);
      if (offset !== undefined) setMargin(offset);
    };
    update();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(update);
    observer.observe(scroller);
    if (scroller.firstElementChild) observer.observe(scroller.firstElementChild);
    return () => observer.disconnect();
  }, [scroller, gridRef]);

  const virtualizer = useVirtualizer({
    count: rowCount,
    getScrollElement: () => scroller,
    estimateSize: () => rowHeight,
    overscan: 3,
    scrollMargin: margin,
    // Rows follow the scroll in the next render rather than in a synchronous one per scroll event.
    useFlushSync: false,
  });

  useEffect(() => virtualizer.measure(), [virtualizer, rowHeight, columns]);

  return (
    <div ref={gridRef} className={className} style={{ position: 'relative', height: rowCount * rowHeight }}>
      {virtualizer.getVirtualItems().map((row) => (
        <GridRow<T>
          key={row.key}
          index={row.index}
          items={items}
          columns={columns}
          rowHeight={rowHeight}
          gap={gap}
          keyOf={keyOf}
          renderItem={renderItem}
        />
      ))}
    </div>
  );
}

interface GridRowProps<T> extends Pick<VirtualGridProps<T>, 'items' | 'columns' | 'rowHeight' | 'gap' | 'keyOf' | 'renderItem'> {
  index: number;
}

/**
 * One row of cells. Memoised: while the list scrolls, rows that stay in view keep their props
 * (the caller passes stable `keyOf` and `renderItem`) and are not rendered again. Layout
 * containment keeps a row's layout work to itself.
 */
const GridRow = memo(function GridRow<T>({ index, items, columns, rowHeight, gap, keyOf, renderItem }: GridRowProps<T>) {
  const first = index * columns;
  const cells = items.slice(first, first + columns);
  return (
    <div
      data-row={index}
      style={{
        position: 'absolute',
        top: 0,
        left: 0,
        right: 0,
        transform: `translateY(${index * rowHeight}px)`,
        display: 'grid',
        gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
        gap,
        contain: 'layout style',
      }}
    >
      {cells.map((item, offset) => (
        <div key={keyOf(item)} style={{ minWidth: 0 }}>
          {renderItem(item, first + offset)}
        </div>
      ))}
      {Array.from({ length: columns - cells.length }, (_, pad) => (
        <div key={`pad-${pad}`} aria-hidden="true" />
      ))}
    </div>
  );
}) as <T>(props: GridRowProps<T>) => ReactNode;
