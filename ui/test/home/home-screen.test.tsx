import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createServices } from '../../src/app/services';
import type { Song } from '../../src/engine/types';
import { HomeScreen } from '../../src/screens/home/home-screen';
import { DAY_MS } from '../../src/screens/home/home-picks';
import { FakeNet, MemoryStorage } from '../support/fake-net';
import { manualClock } from '../support/clocks';
import { NAV, held, renderInFrame, serverClient } from '../support/frame';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const ARTISTS = [
  { id: 'a1', name: 'Ana Bell' },
  { id: 'a2', name: 'Bo Reyes' },
];
const ALBUM = { id: 'b1', name: 'Blue Hours', artist: 'Ana Bell', coverArt: 'b1' };
const DAY = 20000; // even: the first artist

function renderHome(methods: Parameters<FakeNet['subsonic']>[1]) {
  const net = new FakeNet().subsonic(NAV, methods);
  const services = createServices({ storage: new MemoryStorage(), clock: manualClock(DAY * DAY_MS + 1000) });
  const client = serverClient(net);
  const view = renderInFrame(<HomeScreen />, { services, connection: { client } });
  return { net, ...view };
}

/** Lets every pending answer run its course. */
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 20)));

function song(albumId: string, source: Song['source']): Song {
  return { id: `s-${albumId}`, albumId, title: 'Track', album: `Album ${albumId}`, artist: 'Someone', source };
}

describe('home screen', () => {
  it('shows the empty state once loading has finished, and not before', async () => {
    const starred = held<unknown>();
    renderHome({ getStarred2: () => starred.promise });
    expect(screen.getByText('Curating your library…')).toBeTruthy();
    expect(screen.queryByText('Your music will appear here')).toBeNull();

    await act(async () => starred.release({ starred2: {} }));
    expect(screen.queryByText('Curating your library…')).toBeNull();
    expect(screen.getByText('Your music will appear here')).toBeTruthy();
    expect(screen.getAllByRole('listitem').map((tile) => tile.firstChild?.textContent)).toEqual([
      'Featured artists from your library will appear here',
      'Featured albums from your library will appear here',
      'Your most-played albums will appear here',
      'Your recently played albums will appear here',
    ]);
  });

  it('features the starred artist and album of the day, opening each', async () => {
    const notes = new FakeNet()
      .route('https://musicbrainz.org/ws/2/release/', () => ({ releases: [] }))
      .route('https://en.wikipedia.org/w/api.php', (url) =>
        url.searchParams.has('list')
          ? { query: { search: [{ title: 'Blue Hours (album)' }] } }
          : { query: { pages: { '1': { extract: 'Blue Hours is the second album by Ana Bell.\nIt sold well.' } } } },
      );
    vi.stubGlobal('fetch', notes.fetch);
    const { navigation } = renderHome({
      getStarred2: () => ({ starred2: { artist: ARTISTS, album: [ALBUM] } }),
      getArtistInfo2: () => ({ artistInfo2: { biography: '<p>Ana Bell sings <i>soul</i>.</p>' } }),
    });
    await settle();

    const banner = screen.getByRole('region', { name: 'Featured Artist' });
    expect(within(banner).getByRole('heading').textContent).toBe('Ana Bell');
    expect(within(banner).getByText('Ana Bell sings soul.')).toBeTruthy();
    fireEvent.click(within(banner).getByRole('button', { name: 'View Artist' }));
    expect(navigation.openArtist).toHaveBeenCalledWith(expect.objectContaining({ id: 'a1', name: 'Ana Bell' }));

    const card = screen.getByRole('button', { name: /Spotlight Album/ });
    expect(card.textContent).toContain('Blue Hours is the second album by Ana Bell.');
    expect(card.textContent).not.toContain('It sold well.');
    fireEvent.click(card);
    expect(navigation.openAlbum).toHaveBeenCalledWith(expect.objectContaining({ id: 'b1' }));
    expect(screen.queryByText('Your music will appear here')).toBeNull();
  });

  it('shows history rows of attached sources and follows the play history while open', async () => {
    const { services, navigation } = renderHome({ getStarred2: () => ({ starred2: {} }) });
    await settle();
    // Local plays, while only the server is attached: nothing to show.
    act(() => services.history.recordPlay(song('l1', 'local')));
    expect(screen.queryByRole('region', { name: 'Popular' })).toBeNull();
    expect(screen.getByText('Your music will appear here')).toBeTruthy();

    act(() => services.history.recordPlay(song('n1', 'navidrome')));
    const popular = screen.getByRole('region', { name: 'Popular' });
    expect(within(popular).getByText('Album n1')).toBeTruthy();
    expect(within(screen.getByRole('region', { name: 'Recently Played' })).getByText('Album n1')).toBeTruthy();
    expect(screen.queryByText('Album l1')).toBeNull();
    expect(screen.queryByText('Your music will appear here')).toBeNull();

    fireEvent.click(within(popular).getByRole('button', { name: 'Browse all' }));
    expect(navigation.navigate).toHaveBeenCalledWith('albums');

    act(() => services.history.clear());
    expect(screen.queryByRole('region', { name: 'Popular' })).toBeNull();
    expect(screen.getByText('Your music will appear here')).toBeTruthy();
  });

  const bannerName = () => within(screen.getByRole('region', { name: 'Featured Artist' })).getByRole('heading').textContent;

  it('keeps the day’s pick past midnight until the next library refresh', async () => {
    const { services, rerender } = renderHome({
      getStarred2: () => ({ starred2: { artist: ARTISTS } }),
      getArtistInfo2: () => ({}),
    });
    await settle();
    expect(bannerName()).toBe('Ana Bell');

    (services.clock as ReturnType<typeof manualClock>).time += DAY_MS;
    rerender(<HomeScreen />);
    await settle();
    expect(bannerName()).toBe('Ana Bell');

    rerender(<HomeScreen />, { libraryRefresh: 1 });
    await settle();
    expect(bannerName()).toBe('Bo Reyes');
  });

  it('drops an answer that arrives after a library refresh started a new load', async () => {
    const answers = [held<unknown>(), held<unknown>()];
    let asked = 0;
    const { rerender } = renderHome({
      getStarred2: () => answers[Math.min(asked++, 1)].promise,
      getArtistInfo2: () => ({}),
    });
    rerender(<HomeScreen />, { libraryRefresh: 1 });
    answers[1].release({ starred2: { artist: ARTISTS } });
    await settle();
    answers[0].release({ starred2: { artist: [{ id: 'x', name: 'Stale Pick' }] } });
    await settle();
    expect(bannerName()).toBe('Ana Bell');
  });
});
