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
});
