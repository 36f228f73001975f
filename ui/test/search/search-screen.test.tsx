import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LibraryClient } from '../../src/engine/sources/library';
import { LocalLibraryClient } from '../../src/engine/sources/local';
import { SubsonicClient } from '../../src/engine/sources/subsonic';
import type { Song } from '../../src/engine/types';
import { pageKeys } from '../../src/components/keys/key-owners';
import { PageContext } from '../../src/components/page/page-context';
import { SearchScreen } from '../../src/screens/search/search-screen';
import { FakeNet } from '../support/fake-net';
import { renderInFrame } from '../support/frame';

const SERVER = 'http://music.test';
const LOCAL = 'http://local.test';

const serverSong = (id: string, title: string): Song => ({ id, title, artist: 'The Band', album: 'Blue Album', coverArt: id });
const CATALOGUE = {
  song: [serverSong('n1', 'Blue Moon'), serverSong('n2', 'Blue Sky')],
  album: [{ id: 'na1', name: 'Blue Album', artist: 'The Band', coverArt: 'na1' }],
  artist: [{ id: 'nr1', name: 'Blue Band' }],
};
const LOCAL_SONG = { id: 'l1', title: 'Blue Local', artist: 'Home', album: 'Demo', album_id: 'la1', artist_id: 'lr1' };

/** How long each query's server answer takes (ms); 0 unless listed. */
let serverDelay: Record<string, number>;
let net: FakeNet;

function matching<T extends { title?: string; name?: string }>(items: T[], query: string): T[] {
  return items.filter((item) => (item.title ?? item.name ?? '').toLowerCase().includes(query.toLowerCase()));
}

beforeEach(() => {
  vi.useFakeTimers();
  serverDelay = {};
  net = new FakeNet()
    .subsonic(SERVER, {
      search3: async (query) => {
        const q = query.get('query')!;
        await new Promise((resolve) => setTimeout(resolve, serverDelay[q] ?? 0));
        return {
          searchResult3: {
            song: matching(CATALOGUE.song, q),
            album: matching(CATALOGUE.album, q),
            artist: matching(CATALOGUE.artist, q),
          },
        };
      },
    })
    .subsonic(LOCAL, {
      // The local server's own Subsonic search: the merged client's answer holds the local song too.
      search3: (query) => ({ searchResult3: { song: matching([{ ...LOCAL_SONG }], query.get('query')!) } }),
    })
    .route(`${LOCAL}/search`, (url) => {
      const q = url.searchParams.get('q')!;
      return {
        songs: matching([LOCAL_SONG], q),
        albums: matching([{ id: 'la1', name: 'Blue Demo', artist: 'Home', song_count: 1 }], q),
      };
    });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function connect() {
  const client = new LibraryClient(new SubsonicClient({ url: SERVER, username: 'u', password: 'p' }, { fetch: net.fetch }), {
    fetch: net.fetch,
    queueBase: () => '',
  });
  await client.attachLocal(LOCAL);
  const localClient = new LocalLibraryClient({ fetch: net.fetch, pageBase: () => LOCAL });
  return { client, localClient };
}

async function renderSearch() {
  const connection = await connect();
  const frame = renderInFrame(<SearchScreen />, { connection, navigation: { view: 'search' } });
  return frame;
}

const press = (key: string, init: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(window, { key, ...init });
const typeKeys = (text: string) => [...text].forEach((key) => press(key));
const queryBox = () => screen.getByRole('searchbox', { name: 'Search' });
const serverCalls = () => net.callsTo('/rest/search3').filter((call) => call.url.origin === SERVER);
const serverSearches = () => serverCalls().map((call) => call.url.searchParams.get('query'));
/** The section under a heading, and its song rows by title. */
const section = (heading: string) => within(screen.getByRole('heading', { name: heading }).closest('section')!);
function row(scope: ReturnType<typeof section>, title: string): HTMLElement {
  const found = scope.getAllByRole('button').find((el) => el.querySelector('.song-row-title')?.textContent === title);
  if (!found) throw new Error(`no song row "${title}"`);
  return found;
}

async function wait(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe('search screen', () => {
  it('runs one search after a quick "ab", asking for 24 albums, 24 songs and 12 artists', async () => {
    await renderSearch();
    typeKeys('Bl');
    await wait(349);
    expect(serverSearches()).toEqual([]);
    expect(screen.getByText('Searching…')).toBeTruthy();
    await wait(1);
    expect(serverSearches()).toEqual(['Bl']);
    const params = serverCalls()[0]!.url.searchParams;
    expect([params.get('albumCount'), params.get('songCount'), params.get('artistCount')]).toEqual(['24', '24', '12']);
    await wait(10);
    expect(net.callsTo('/search').map((call) => call.url.searchParams.get('q'))).toEqual(['Bl']);
    expect(screen.queryByText('Searching…')).toBeNull();
  });

  it('with a pause between keys searches twice and shows only the second answer', async () => {
    await renderSearch();
    serverDelay['Blue S'] = 2000; // the first answer arrives after the second
    typeKeys('Blue S');
    await wait(500);
    typeKeys('k');
    await wait(500);
    expect(serverSearches()).toEqual(['Blue S', 'Blue Sk']);
    await wait(3000);
    expect(row(section('Songs (1)'), 'Blue Sky')).toBeTruthy();
  });

  it.each([
    ['nothing typed', ''],
    ['only spaces', '   '],
  ])('with %s asks the user to type and runs no search', async (_name, text) => {
    await renderSearch();
    typeKeys(text);
    await wait(1000);
    expect(screen.getByText('Type to search your library.')).toBeTruthy();
    expect(serverSearches()).toEqual([]);
  });

  it('says when nothing matches', async () => {
    await renderSearch();
    typeKeys(' zzz ');
    await wait(400);
    expect(screen.getByText('No results for “zzz”.')).toBeTruthy();
  });

  it('shows each section with its count, the local song in both song sections', async () => {
    const { navigation } = await renderSearch();
    typeKeys('blue');
    await wait(400);
    expect(screen.getByRole('heading', { name: 'Artists (1)' })).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Albums (1)' })).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Songs (3)' })).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Local Library (2)' })).toBeTruthy();
    expect(row(section('Songs (3)'), 'Blue Local')).toBeTruthy();
    expect(row(section('Local Library (2)'), 'Blue Local')).toBeTruthy();
    expect(screen.getAllByText('Home — Demo')).toHaveLength(2);
    // Only server song rows carry a star.
    expect(screen.getAllByRole('button', { name: 'Add to Auto DJ' })).toHaveLength(3);

    fireEvent.click(screen.getByRole('button', { name: 'Blue Band' }));
    expect(navigation.openArtist.mock.calls).toEqual([[expect.objectContaining({ id: 'nr1' })]]);
    expect(navigation.openAlbum).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: /Blue Demo/ }));
    expect(navigation.openAlbum.mock.calls).toEqual([
      [{ id: 'la1', name: 'Blue Demo', artist: 'Home', artistId: undefined, coverArt: 'la1', songCount: 1, source: 'local' }],
    ]);
    expect(navigation.navigate).not.toHaveBeenCalled();
  });

  it('draws only the tapped result again, not every song row and album tile', async () => {
    const connection = await connect();
    const coverCalls = vi.spyOn(connection.client, 'getCoverUrl');
    renderInFrame(<SearchScreen />, { connection, navigation: { view: 'search' } });
    typeKeys('blue');
    await wait(400);
    const drawn = coverCalls.mock.calls.length;
    expect(drawn).toBeGreaterThanOrEqual(3);
    fireEvent.click(row(section('Songs (3)'), 'Blue Moon'));
    expect(row(section('Songs (3)'), 'Blue Moon').getAttribute('aria-pressed')).toBe('true');
    expect(coverCalls.mock.calls.slice(drawn)).toEqual([['n1', 128]]);
  });

  it('edits the query with physical keys, leaving modified keys, text inputs and open panels alone', async () => {
    await renderSearch();
    typeKeys('blux');
    press('Backspace');
    press('Enter');
    press('a', { ctrlKey: true });
    const input = document.createElement('input');
    document.body.append(input);
    fireEvent.keyDown(input, { key: 'q' });
    input.remove();
    // A panel over the screen holds the keys while it is open.
    const release = pageKeys.take({ onKey: () => {} }, 'overlay');
    typeKeys('zz');
    release();
    typeKeys('e');
    expect(queryBox().textContent).toBe('blue');
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(queryBox().textContent).toBe('Search songs, albums and artists…');
  });

  it('types on the on-screen keyboard, and only takes physical keys while current', async () => {
    const frame = await renderSearch();
    for (const name of ['Shift', 'B', 'l', 'u', 'e', 'x', 'Backspace', 'Enter']) {
      fireEvent.click(screen.getByRole('button', { name }));
    }
    expect(queryBox().textContent).toBe('Blue');
    frame.rerender(<SearchScreen />, { view: 'album-detail' });
    typeKeys('zz');
    expect(queryBox().textContent).toBe('Blue');
  });

  it('a new search reset empties everything and drops the search in flight', async () => {
    const frame = await renderSearch();
    serverDelay.blue = 1000;
    typeKeys('blue');
    await wait(400);
    frame.rerender(<SearchScreen />, { searchReset: 1 });
    await wait(2000);
    expect(queryBox().textContent).toBe('Search songs, albums and artists…');
    expect(screen.getByText('Type to search your library.')).toBeTruthy();
    expect(screen.queryByRole('heading', { name: /Songs/ })).toBeNull();
  });

  it('remembers its scroll position while current and restores it when current again', async () => {
    const connection = await connect();
    const scroller = document.createElement('div');
    const page = () => (
      <PageContext.Provider value={{ scroller, hidden: false, overlay: null, registerLetters: () => {} }}>
        <SearchScreen />
      </PageContext.Provider>
    );
    const frame = renderInFrame(page(), { connection, navigation: { view: 'search' } });
    scroller.scrollTop = 420;
    fireEvent.scroll(scroller);
    frame.rerender(page(), { view: 'album-detail' });
    scroller.scrollTop = 0;
    fireEvent.scroll(scroller);
    frame.rerender(page(), { view: 'search' });
    expect(scroller.scrollTop).toBe(420);
  });

  it('selects on tap, plays on a double tap, and the bar acts in list order', async () => {
    const frame = await renderSearch();
    typeKeys('blue');
    await wait(400);
    const songs = section('Songs (3)');
    fireEvent.click(row(songs, 'Blue Sky'));
    await wait(400);
    fireEvent.click(row(songs, 'Blue Moon'));
    await wait(400);
    expect(screen.getByText('2 selected')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Play Selected' }));
    expect(frame.services.player.getState().queue.map((song) => song.id)).toEqual(['n1', 'n2']);

    fireEvent.click(row(songs, 'Blue Local'));
    fireEvent.click(row(songs, 'Blue Local'));
    expect(screen.queryByText(/selected$/)).toBeNull();
    expect(frame.services.player.getState().current?.id).toBe('l1');
  });

  // A selection belongs to the results it was made in: Clear, a new query or a changed one drop it.
  it.each([
    ['Clear', () => fireEvent.click(screen.getByRole('button', { name: 'Clear' }))],
    ['a longer query', () => typeKeys(' s')],
    ['Backspace', () => press('Backspace')],
    ['the on-screen keyboard', () => fireEvent.click(screen.getByRole('button', { name: 'x' }))],
  ])('drops the selection on %s', async (_name, change) => {
    await renderSearch();
    typeKeys('blue');
    await wait(400);
    fireEvent.click(row(section('Songs (3)'), 'Blue Sky'));
    await wait(400);
    fireEvent.click(row(section('Songs (3)'), 'Blue Moon'));
    expect(screen.getByText('2 selected')).toBeTruthy();
    change();
    await wait(400);
    expect(screen.queryByText(/selected$/)).toBeNull();
  });
});
