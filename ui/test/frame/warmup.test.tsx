import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createServices, type Services } from '../../src/app/services';
import { LibraryClient } from '../../src/engine/sources/library';
import { SubsonicClient } from '../../src/engine/sources/subsonic';
import { runWarmup } from '../../src/screens/frame/warmup';
import { WarmupCard } from '../../src/screens/frame/warmup-card';
import { AlbumGrid } from '../../src/components/album-grid/album-grid';
import { FakeNet, MemoryStorage, json } from '../support/fake-net';
import { renderInFrame } from '../support/frame';

const NAV = 'http://music.test';

/** A server with `albums` albums (every third without a cover when `gaps`) and `artists` artists. */
function library(albums: number, artists: number, gaps = false) {
  const net = new FakeNet();
  let inFlight = 0;
  let mostInFlight = 0;
  const release: (() => void)[] = [];
  let hold = false;
  net.subsonic(NAV, {
    getAlbumList2: (query) => {
      const offset = Number(query.get('offset'));
      const list = Array.from({ length: albums }, (_, i) => ({
        id: `al${i}`,
        name: `Album ${i}`,
        ...(gaps && i % 3 === 0 ? {} : { coverArt: `al-${i}` }),
      }));
      return { albumList2: { album: list.slice(offset, offset + Number(query.get('size'))) } };
    },
    getArtists: () => ({
      artists: { index: [{ name: 'A', artist: Array.from({ length: artists }, (_, i) => ({ id: `ar-${i}`, name: `Artist ${i}` })) }] },
    }),
  });
  net.route(`${NAV}/rest/getCoverArt`, async (url) => {
    inFlight += 1;
    mostInFlight = Math.max(mostInFlight, inFlight);
    if (hold) await new Promise<void>((resolve) => release.push(resolve));
    else await new Promise((resolve) => setTimeout(resolve, 1));
    inFlight -= 1;
    return url.searchParams.get('id') === 'al-1' ? json({ error: 'broken' }, 500) : new Response('img');
  });
  const options = { fetch: net.fetch };
  const client = new LibraryClient(new SubsonicClient({ url: NAV, username: 'u', password: 'p' }, options), options);
  return {
    net,
    client,
    mostInFlight: () => mostInFlight,
    holdCovers: () => (hold = true),
    releaseCovers: () => {
      hold = false;
      release.splice(0).forEach((resolve) => resolve());
    },
  };
}

const fetchedCovers = (net: FakeNet) => net.callsTo('/getCoverArt').map((call) => call.url.searchParams.get('id'));

describe('warm-up run', () => {
  it('fetches every album cover and every artist at the size album tiles ask for, four at a time, failures counted', async () => {
    const lib = library(10, 4);
    const progress: number[] = [];
    const tileWidth = 200;
    const result = await runWarmup(
      lib.client,
      lib.net.fetch,
      { onProgress: (done) => progress.push(done), cancelled: () => false },
      tileWidth,
    );
    expect(result).toEqual({ done: 14, total: 14 });
    expect(fetchedCovers(lib.net)).toEqual([
      ...Array.from({ length: 10 }, (_, i) => `al-${i}`),
      ...Array.from({ length: 4 }, (_, i) => `ar-${i}`),
    ]);
    expect(new Set(lib.net.callsTo('/getCoverArt').map((call) => call.url.searchParams.get('size')))).toEqual(new Set(['256'])); // a 200 px tile's step at one device pixel per CSS pixel
    expect(lib.mostInFlight()).toBe(4);
    expect(progress).toEqual(Array.from({ length: 15 }, (_, i) => i));
  });

  it('skips albums without a cover and ends at once with nothing to fetch', async () => {
    const lib = library(6, 0, true);
    expect(await runWarmup(lib.client, lib.net.fetch, { onProgress: () => {}, cancelled: () => false }, 200)).toEqual({ done: 4, total: 4 });
    const empty = library(0, 0);
    expect(await runWarmup(empty.client, empty.net.fetch, { onProgress: () => {}, cancelled: () => false }, 200)).toEqual({ done: 0, total: 0 });
    expect(fetchedCovers(empty.net)).toEqual([]);
  });
});

describe('warm-up card', () => {
  let services: Services;
  let storage: MemoryStorage;
  beforeEach(() => {
    storage = new MemoryStorage();
    services = createServices({ storage });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  function renderCard(lib: { client: LibraryClient; net: FakeNet }) {
    return renderInFrame(<WarmupCard fetch={lib.net.fetch} />, { services, connection: { client: lib.client } });
  }

  it('announces, runs after 1.2 s, and ends ready with the done flag set', async () => {
    vi.useFakeTimers();
    const lib = library(3, 1);
    renderCard(lib);
    screen.getByText('Preparing album art');
    await act(() => vi.advanceTimersByTimeAsync(1199));
    expect(fetchedCovers(lib.net)).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(200));
    screen.getByText('Album art ready');
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('100');
    expect(storage.getItem('jl:warmup.art.done')).toBe('1');
    fireEvent.click(screen.getByRole('button', { name: 'Got it' }));
    expect(screen.queryByText('Album art ready')).toBeNull();
    expect(storage.getItem('jl:warmup.art.dismissed')).toBe('1');
  });

  it('fetches the covers at the size album grids of this window ask for', async () => {
    vi.useFakeTimers();
    const lib = library(1, 0);
    const album = { id: 'al0', name: 'Album 0', coverArt: 'al-0' };
    const tileSizes: (string | null)[] = [];
    const innerWidth = window.innerWidth;
    for (const [coverSize, width] of [['md', 1280], ['lg', 1920], ['sm', 800]] as const) {
      window.innerWidth = width;
      services = createServices({ storage: new MemoryStorage() });
      services.prefs.update('coverSize', coverSize);
      lib.net.calls.length = 0;
      const view = renderInFrame(
        <>
          <WarmupCard fetch={lib.net.fetch} />
          <AlbumGrid albums={[album]} />
        </>,
        { services, connection: { client: lib.client } },
      );
      await act(() => vi.advanceTimersByTimeAsync(1400));
      const tile = new URL(view.container.querySelector<HTMLImageElement>('.album-tile img')!.src);
      const warmed = lib.net.callsTo('/getCoverArt').map((call) => call.url.searchParams.get('size'));
      expect(warmed, `${coverSize} at ${width} px`).toEqual([tile.searchParams.get('size')]);
      tileSizes.push(tile.searchParams.get('size'));
      view.unmount();
    }
    window.innerWidth = innerWidth;
    // Tiles 200, 307 and 147 px wide.
    expect(tileSizes).toEqual(['256', '512', '256']);
  });

  it('cancel stops the workers after their current fetch and is remembered', async () => {
    const lib = library(20, 0);
    lib.holdCovers();
    storage.setItem('jl:warmup.art.dismissed', '0');
    const view = renderCard(lib);
    await screen.findByText(/Caching album art… 0\/20/, undefined, { timeout: 3000 });
    expect(screen.getByRole('button', { name: 'Dismiss' }).hasAttribute('disabled')).toBe(true);
    await vi.waitFor(() => expect(fetchedCovers(lib.net)).toHaveLength(4));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(storage.getItem('jl:warmup.art.dismissed')).toBe('1');
    lib.releaseCovers();
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(fetchedCovers(lib.net)).toHaveLength(4);
    expect(view.container.textContent).toBe('');

    // A later start shows nothing; clearing the art cache runs it again at once.
    view.unmount();
    const again = library(2, 0);
    const next = renderCard(again);
    expect(next.container.textContent).toBe('');
    act(() => next.overlays.notifyArtCacheCleared());
    await screen.findByText('Album art ready');
  });

  it('starts over when the cache is cleared during a run', async () => {
    const lib = library(8, 0);
    lib.holdCovers();
    const view = renderCard(lib);
    await vi.waitFor(() => expect(fetchedCovers(lib.net)).toHaveLength(4), { timeout: 3000 });
    act(() => view.overlays.notifyArtCacheCleared());
    lib.releaseCovers();
    await screen.findByText('Album art ready');
    // The first run stopped after the four covers it had in hand; the new one fetched all eight.
    expect(fetchedCovers(lib.net)).toHaveLength(4 + 8);
    expect(fetchedCovers(lib.net).slice(4).sort()).toEqual(Array.from({ length: 8 }, (_, i) => `al-${i}`).sort());
  });
});
