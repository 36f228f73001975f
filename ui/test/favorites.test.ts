import { describe, expect, it } from 'vitest';
import { Favorites } from '../src/engine/favorites';
import { LibraryClient } from '../src/engine/sources/library';
import { SubsonicClient } from '../src/engine/sources/subsonic';
import { FakeNet, SubsonicFailure } from './support/fake-net';

const NAV = 'http://nav.test';

const song = (id: string, albumId: string) => ({ id, albumId, title: id, artist: 'Ana', album: albumId });
const ALBUM_SONGS: Record<string, ReturnType<typeof song>[]> = {
  al1: [song('s1', 'al1'), song('s2', 'al1')],
  al2: [song('s3', 'al2')],
};

/** A server whose star calls can be made to fail; the log lists every call in order. */
function server() {
  const log: string[] = [];
  const state = { failStars: false };
  const starCall = (name: string) => (q: URLSearchParams) => {
    const [field, value] = [...q].find(([key]) => ['id', 'albumId', 'artistId'].includes(key))!;
    log.push(`${name} ${field}=${value}`);
    if (state.failStars) throw new SubsonicFailure(50, 'not allowed');
    return {};
  };
  const net = new FakeNet().subsonic(NAV, {
    getStarred2: () => ({ starred2: { song: [song('s1', 'al1')], album: [{ id: 'al9', name: 'X' }], artist: [{ id: 'ar9', name: 'Y' }] } }),
    getAlbum: (q) => {
      log.push(`getAlbum ${q.get('id')}`);
      return { album: { id: q.get('id'), name: 'A', song: ALBUM_SONGS[q.get('id')!] } };
    },
    getArtist: (q) => {
      log.push(`getArtist ${q.get('id')}`);
      return { artist: { id: q.get('id'), name: 'Ana', album: [{ id: 'al1', name: 'A' }, { id: 'al2', name: 'B' }] } };
    },
    star: starCall('star'),
    unstar: starCall('unstar'),
  });
  const client = new LibraryClient(new SubsonicClient({ url: NAV, username: 'u', password: 'p' }, { fetch: net.fetch }));
  return { log, state, client };
}

async function favoritesWith(client: LibraryClient) {
  const favorites = new Favorites();
  await favorites.setClient(client);
  return favorites;
}

const songIds = (favorites: Favorites) => favorites.getState().favoriteSongs.map((s) => s.id);

describe('favourites', () => {
  it('loads the starred items and empties them without a client', async () => {
    const favorites = await favoritesWith(server().client);
    const state = favorites.getState();
    expect(songIds(favorites)).toEqual(['s1']);
    expect(favorites.getState().favoriteSongs[0].source).toBe('navidrome');
    expect([[...state.favoriteIds], [...state.favoriteAlbumIds], [...state.favoriteArtistIds]]).toEqual([['s1'], ['al9'], ['ar9']]);
    await favorites.setClient(undefined);
    expect(favorites.getState().favoriteSongs).toEqual([]);
    expect(favorites.getState().favoriteIds.size).toBe(0);
  });

  it('marks a song at once and takes back only the mark when the call fails', async () => {
    const { client, state, log } = server();
    const favorites = await favoritesWith(client);
    const pending = favorites.toggleStarSong(song('s7', 'al3'));
    expect(favorites.getState().favoriteIds.has('s7')).toBe(true);
    await pending;
    expect(songIds(favorites)).toEqual(['s1', 's7']);

    state.failStars = true;
    await favorites.toggleStarSong(song('s1', 'al1'));
    expect(favorites.getState().favoriteIds.has('s1')).toBe(true);
    expect(songIds(favorites)).toEqual(['s7']);
    expect(log).toEqual(['star id=s7', 'unstar id=s1']);
  });

  it('stars an album and then each of its songs, one after another', async () => {
    const { client, log } = server();
    const favorites = await favoritesWith(client);
    await favorites.toggleStarAlbum('al1');
    expect(log).toEqual(['getAlbum al1', 'star albumId=al1', 'star id=s1', 'star id=s2']);
    expect(songIds(favorites)).toEqual(['s1', 's2']);
    expect(favorites.getState().favoriteAlbumIds.has('al1')).toBe(true);

    log.length = 0;
    await favorites.toggleStarAlbum('al1');
    expect(log).toEqual(['getAlbum al1', 'unstar albumId=al1', 'unstar id=s1', 'unstar id=s2']);
    expect(songIds(favorites)).toEqual([]);
    expect(favorites.getState().favoriteAlbumIds.has('al1')).toBe(false);
  });

  it('reverts the album mark when a call fails, leaving the songs', async () => {
    const { client, state } = server();
    const favorites = await favoritesWith(client);
    state.failStars = true;
    await favorites.toggleStarAlbum('al2');
    expect(favorites.getState().favoriteAlbumIds.has('al2')).toBe(false);
    expect(songIds(favorites)).toEqual(['s1']);
  });

  it('stars an artist, its albums and their songs; unstarring leaves the songs on the server', async () => {
    const { client, log } = server();
    const favorites = await favoritesWith(client);
    await favorites.toggleStarArtist('ar1');
    expect(log).toEqual([
      'getArtist ar1',
      'star artistId=ar1',
      'star albumId=al1',
      'getAlbum al1',
      'star id=s1',
      'star id=s2',
      'star albumId=al2',
      'getAlbum al2',
      'star id=s3',
    ]);
    const state = favorites.getState();
    expect([state.favoriteArtistIds.has('ar1'), [...state.favoriteAlbumIds].sort()]).toEqual([true, ['al1', 'al2', 'al9']]);
    expect(songIds(favorites)).toEqual(['s1', 's2', 's3']);

    log.length = 0;
    await favorites.toggleStarArtist('ar1');
    expect(log).toEqual(['getArtist ar1', 'unstar artistId=ar1', 'unstar albumId=al1', 'getAlbum al1', 'unstar albumId=al2', 'getAlbum al2']);
    expect(songIds(favorites)).toEqual([]);
    expect([...favorites.getState().favoriteAlbumIds]).toEqual(['al9']);
    expect(favorites.getState().favoriteArtistIds.has('ar1')).toBe(false);
  });

  it('reverts the artist mark when a call fails', async () => {
    const { client, state } = server();
    const favorites = await favoritesWith(client);
    state.failStars = true;
    await favorites.toggleStarArtist('ar9');
    expect(favorites.getState().favoriteArtistIds.has('ar9')).toBe(true);
  });
});
