import { act, cleanup, render } from '@testing-library/react';
import { createRef, type ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { PageContext } from '../../src/components/page/page-context';
import { VirtualGrid } from '../../src/screens/browse/virtual-grid';
import { sizePageScrollers } from '../support/frame';

sizePageScrollers();
afterEach(cleanup);

const keyOf = (item: string) => item;

function renderGrid(items: readonly string[]) {
  const scroller = document.createElement('div');
  scroller.className = 'page-scroll';
  document.body.append(scroller);
  const rendered: string[] = [];
  const renderItem = (item: string): ReactNode => {
    rendered.push(item);
    return <span className="cell">{item}</span>;
  };
  const gridRef = createRef<HTMLDivElement>();
  const page = { scroller, hidden: false, overlay: null, registerLetters: () => undefined };
  const grid = (list: readonly string[]) => (
    <PageContext.Provider value={page}>
      <VirtualGrid items={list} columns={4} rowHeight={100} gap={8} keyOf={keyOf} renderItem={renderItem} gridRef={gridRef} />
    </PageContext.Provider>
  );
  const view = render(grid(items));
  return { rendered, rerender: (list: readonly string[]) => view.rerender(grid(list)) };
}

describe('virtual grid rows', () => {
  const items = Array.from({ length: 400 }, (_, i) => `item-${i}`);

  it('builds some rows, not the whole list, with full rows of the given columns', () => {
    const { rendered } = renderGrid(items);
    const rows = [...document.querySelectorAll('[data-row]')];
    expect(rows.length).toBeGreaterThan(0);
    expect(rows.length).toBeLessThan(20);
    expect(rows[0].querySelectorAll('.cell')).toHaveLength(4);
    expect(rendered.length).toBe(document.querySelectorAll('.cell').length);
  });

  it('renders no cell again when the grid renders with the same items and callbacks', () => {
    const { rendered, rerender } = renderGrid(items);
    const first = rendered.length;
    act(() => rerender(items));
    act(() => rerender(items));
    expect(rendered.length).toBe(first);
  });

  it('renders the rows again when the items change', () => {
    const { rendered, rerender } = renderGrid(items);
    rendered.length = 0;
    act(() => rerender(items.map((item) => `${item}!`)));
    expect(rendered[0]).toBe('item-0!');
    expect(document.querySelector('.cell')?.textContent).toBe('item-0!');
  });
});
