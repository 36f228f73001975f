import { describe, expect, it } from 'vitest';
import { AlbumPages, type AlbumPagesState } from '../../src/screens/browse/album-pages';
import type { Album } from '../../src/engine/types';

function albums(count: number, prefix = 'a'): Album[] {
  return Array.from({ length: count }, (_, i) => ({ id: `${prefix}${i}`, name: `${prefix} ${i}` }));
}

/** A library of `total` albums answering every page request, recording them. */
function library(total: number) {
  const all = albums(total);
  const requests: [number, number][] = [];
  return {
    requests,
    getAlbumList: async (_type: string, size: number, offset: number) => {
      requests.push([size, offset]);
      return all.slice(offset, offset + size);
    },
  };
}

async function loadAll(total: number) {
  const states: AlbumPagesState[] = [];
  const source = library(total);
  await new AlbumPages((state) => states.push(state)).load(source);
  return { requests: source.requests, states, last: states.at(-1)! };
}

describe('paged album list', () => {
  it.each<[number, [number, number][]]>([
    [0, [[200, 0]]],
    [199, [[200, 0]]],
    [200, [[200, 0], [500, 200]]],
    [700, [[200, 0], [500, 200], [500, 700]]],
    [1203, [[200, 0], [500, 200], [500, 700], [500, 1200]]],
  ])('%i albums take the pages %j', async (total, pages) => {
    const { requests, last } = await loadAll(total);
    expect(requests).toEqual(pages);
    expect(last).toEqual({ albums: expect.any(Array), loading: false, error: null });
    expect(last.albums).toHaveLength(total);
  });

  it('shows the first page while the rest loads', async () => {
    const { states } = await loadAll(450);
    expect(states.map((state) => [state.albums.length, state.loading])).toEqual([
      [0, true],
      [200, true],
      [450, false],
    ]);
  });

  it('drops the pages of an older load', async () => {
    const releases: (() => void)[] = [];
    const slow = {
      getAlbumList: (_type: string, size: number, offset: number) =>
        new Promise<Album[]>((resolve) => releases.push(() => resolve(albums(offset === 0 ? size : 3, 'old')))),
    };
    let state: AlbumPagesState | undefined;
    const pages = new AlbumPages((next) => (state = next));
    const first = pages.load(slow);
    releases.shift()!(); // the old load's first page arrives and asks for the next
    await Promise.resolve();
    await Promise.resolve();
    const second = pages.load({ getAlbumList: async () => albums(2, 'new') });
    await second;
    releases.shift()!(); // the old load's second page arrives late
    await first;
    expect(state!.albums.map((album) => album.id)).toEqual(['new0', 'new1']);
    expect(state!.loading).toBe(false);
  });

  it('keeps what arrived and reports the failure', async () => {
    let state: AlbumPagesState | undefined;
    let calls = 0;
    const failing = {
      getAlbumList: async () => {
        if (calls++ === 0) return albums(200);
        throw new Error('server went away');
      },
    };
    await new AlbumPages((next) => (state = next)).load(failing);
    expect(state).toEqual({ albums: expect.any(Array), loading: false, error: 'server went away' });
    expect(state!.albums).toHaveLength(200);

    await new AlbumPages((next) => (state = next)).load({ getAlbumList: () => Promise.reject(new Error('')) });
    expect(state!.error).toBe('Failed to load albums');
  });

  // A refresh of the library keeps the grid as it was (its length, so the scroll position too)
  // and replaces it page by page; the old tail goes when the new list is complete.
  it.each([
    ['the same size', 450, [[450, 0, true], [450, 200, true], [450, 450, false]]],
    ['fewer albums', 150, [[450, 0, true], [150, 150, false]]],
    ['more albums', 800, [[450, 0, true], [450, 200, true], [700, 700, true], [800, 800, false]]],
  ] as const)('a reload to %s shows the old list until new pages replace it', async (_name, total, expected) => {
    const states: AlbumPagesState[] = [];
    const pages = new AlbumPages((state) => states.push(state));
    await pages.load(library(450));
    states.length = 0;
    const renamed = albums(total, 'new');
    await pages.load({ getAlbumList: async (_type, size, offset) => renamed.slice(offset, offset + size) });
    expect(
      states.map((state) => [state.albums.length, state.albums.filter((album) => album.id.startsWith('new')).length, state.loading]),
    ).toEqual(expected);
  });
});
