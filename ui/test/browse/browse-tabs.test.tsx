import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AlbumsScreen, ArtistsScreen, GenresScreen, YearsScreen } from '../../src/screens/browse/tab-screens';
import { GenreDetail, YearDetail } from '../../src/screens/browse/detail-screens';
import { makeAlbum, makeSong, renderBrowse } from './fixtures';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const albumPage = (all: ReturnType<typeof makeAlbum>[]) => (query: URLSearchParams) => {
  const offset = Number(query.get('offset'));
  return { albumList2: { album: all.slice(offset, offset + Number(query.get('size'))) } };
};

describe('all albums', () => {
  it('counts one album in the plural and shows its tile', async () => {
    const frame = renderBrowse(<AlbumsScreen />, { server: { getAlbumList2: albumPage([makeAlbum('a1', { name: 'Solo' })]) } });
    await screen.findByText('1 albums');
    expect(screen.getByRole('heading', { name: 'All Albums' })).toBeTruthy();
    fireEvent.click(screen.getByText('Solo'));
    expect(frame.navigation.openAlbum).toHaveBeenCalledWith(expect.objectContaining({ id: 'a1' }));
  });

  it('asks once more at offset 200 when exactly 200 albums came back, and groups the count', async () => {
    const all = Array.from({ length: 200 }, (_, i) => makeAlbum(`a${i}`));
    const frame = renderBrowse(<AlbumsScreen />, { server: { getAlbumList2: albumPage(all) } });
    await screen.findByText('200 albums');
    await waitFor(() => expect(frame.net.callsTo('/getAlbumList2')).toHaveLength(2));
    const [first, second] = frame.net.callsTo('/getAlbumList2').map((call) => call.url.searchParams);
    expect([first.get('size'), first.get('offset'), first.get('type')]).toEqual(['200', '0', 'alphabeticalByName']);
    expect([second.get('size'), second.get('offset')]).toEqual(['500', '200']);
  });

  it('shows the failure in the error box', async () => {
    renderBrowse(<AlbumsScreen />, { server: { getAlbumList2: () => Promise.reject(new Error('Database locked')) } });
    await screen.findByText(/Database locked|Failed to load albums/);
    expect(document.querySelector('.browse-error')).toBeTruthy();
  });

  it('puts more than a few thousand albums into the list without building every tile', async () => {
    const all = Array.from({ length: 3000 }, (_, i) => makeAlbum(`a${i}`));
    renderBrowse(<AlbumsScreen />, { server: { getAlbumList2: albumPage(all) } });
    await screen.findByText('3,000 albums');
    const built = document.querySelectorAll('.album-tile').length;
    expect(built).toBeGreaterThan(0);
    expect(built).toBeLessThan(100);
  });
});

describe('artists, genres and years', () => {
  it('lists artists with their album counts (always plural) and opens one', async () => {
    const frame = renderBrowse(<ArtistsScreen />, {
      server: {
        getArtists: () => ({ artists: { index: [{ artist: [{ id: 'r1', name: 'Abba', albumCount: 1 }, { id: 'r2', name: 'Beck' }] }] } }),
      },
    });
    await screen.findByText('Abba');
    expect(screen.getByText('1 albums')).toBeTruthy();
    expect(screen.getByText('0 albums')).toBeTruthy();
    fireEvent.click(screen.getByText('Beck'));
    expect(frame.navigation.openArtist).toHaveBeenCalledWith(expect.objectContaining({ id: 'r2', name: 'Beck' }));
  });

  it('words genre counts with singular and plural and opens a genre', async () => {
    const frame = renderBrowse(<GenresScreen />, {
      server: {
        getGenres: () => ({ genres: { genre: [{ value: 'Jazz', albumCount: 1, songCount: 1 }, { value: 'Rock', albumCount: 2, songCount: 9 }] } }),
      },
    });
    await screen.findByText('Jazz');
    expect(screen.getByText('1 album · 1 song')).toBeTruthy();
    expect(screen.getByText('2 albums · 9 songs')).toBeTruthy();
    fireEvent.click(screen.getByText('Rock'));
    expect(frame.navigation.openGenre).toHaveBeenCalledWith('Rock');
  });

  it('lists years newest first with "Unknown year" last and opens one by its key', async () => {
    const albums = [makeAlbum('a', { year: 1969 }), makeAlbum('b', { year: 0 }), makeAlbum('c', { year: 2001, songCount: 1 })];
    const frame = renderBrowse(<YearsScreen />, { server: { getAlbumList2: albumPage(albums) } });
    await screen.findByText('2001');
    const titles = [...document.querySelectorAll('.browse-card-title')].map((node) => node.textContent);
    expect(titles).toEqual(['2001', '1969', 'Unknown year']);
    expect(screen.getByText('1 album · 1 song')).toBeTruthy();
    fireEvent.click(screen.getByText('Unknown year'));
    expect(frame.navigation.openYear).toHaveBeenCalledWith('unknown');
  });
});

describe('genre and year details', () => {
  it('shows a genre with its albums and shuffles its songs', async () => {
    const songs = Array.from({ length: 5 }, (_, i) => makeSong(`g${i}`));
    const frame = renderBrowse(<GenreDetail genre="Jazz" />, {
      view: 'genre-detail',
      server: {
        getAlbumList2: (query) => ({ albumList2: { album: query.get('genre') === 'Jazz' ? [makeAlbum('j1', { name: 'Blue' })] : [] } }),
        getSongsByGenre: () => ({ songsByGenre: { song: songs } }),
      },
    });
    await screen.findByText('Blue');
    expect(screen.getByText('1 album')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Shuffle Genre' }));
    await waitFor(() => expect(frame.services.player.getState().queue).toHaveLength(5));
    expect(screen.getByRole('button', { name: 'Back' })).toBeTruthy();
  });

  it('says when a genre has no albums', async () => {
    renderBrowse(<GenreDetail genre="Polka" />, { server: { getAlbumList2: () => ({ albumList2: { album: [] } }) } });
    await screen.findByText('No albums in Polka');
  });

  it.each([
    ['genre', () => <GenreDetail genre="Jazz" />, '3000 albums'],
    ['year', () => <YearDetail yearKey="1958" />, '3000 albums · 3000 songs'],
  ])('builds only the first tiles of a %s with thousands of albums, and opens one', async (_, page, counts) => {
    const all = Array.from({ length: 3000 }, (_, i) => makeAlbum(`m${i}`, { name: `Many ${i}`, year: 1958, songCount: 1 }));
    const frame = renderBrowse(page(), { server: { getAlbumList2: albumPage(all) } });
    await screen.findByText(counts);
    const built = document.querySelectorAll('.album-tile').length;
    expect(built).toBeGreaterThan(0);
    expect(built).toBeLessThan(100);
    fireEvent.click(screen.getByText('Many 0'));
    expect(frame.navigation.openAlbum).toHaveBeenCalledWith(expect.objectContaining({ id: 'm0' }));
  });

  it('shows a year from the year buckets and shuffles its albums’ songs', async () => {
    const albums = [makeAlbum('y1', { name: 'Early', year: 1958, songCount: 2 }), makeAlbum('y2', { name: 'Later', year: 1959, songCount: 1 })];
    const frame = renderBrowse(<YearDetail yearKey="1958" />, {
      view: 'year-detail',
      server: {
        getAlbumList2: albumPage(albums),
        getAlbum: (query) => ({ album: { ...albums[0], id: query.get('id'), song: [makeSong('t1'), makeSong('t2')] } }),
      },
    });
    await screen.findByText('Early');
    expect(screen.queryByText('Later')).toBeNull();
    expect(screen.getByRole('heading', { name: '1958' })).toBeTruthy();
    expect(screen.getByText('1 album · 2 songs')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Shuffle Year' }));
    await waitFor(() => expect(frame.services.player.getState().queue.map((song) => song.id).sort()).toEqual(['t1', 't2']));
  });
});
