import { describe, expect, it } from 'vitest';
import { PlayHistory } from '../../src/engine/history';
import { LocalLibraryClient } from '../../src/engine/sources/local';
import type { Album, Song } from '../../src/engine/types';
import { DAY_MS, attachedSources, dayNumber, featuredPicks, historyRows, pickOfDay } from '../../src/screens/home/home-picks';
import { FakeNet, MemoryStorage } from '../support/fake-net';
import { manualClock } from '../support/clocks';
import { NAV, serverClient } from '../support/frame';

const ARTISTS = [
  { id: 'a1', name: 'Ana' },
  { id: 'a2', name: 'Bo' },
  { id: 'a3', name: 'Cy' },
];
const ALBUMS: Album[] = [
  { id: 'b1', name: 'First', artist: 'Ana' },
  { id: 'b2', name: 'Second', artist: 'Bo' },
];

describe('pick of the day', () => {
  const day = 20001; // a multiple of 3: the first artist

  it('is the same all day and moves one step at midnight UTC, cycling in list order', () => {
    const names = (times: number[]) => times.map((t) => pickOfDay(ARTISTS, dayNumber(t))!.name);
    const midnight = day * DAY_MS;
    expect(names([midnight, midnight + DAY_MS / 2, midnight + DAY_MS - 1])).toEqual(['Ana', 'Ana', 'Ana']);
    expect(names([0, 1, 2, 3].map((n) => midnight + n * DAY_MS))).toEqual(['Ana', 'Bo', 'Cy', 'Ana']);
  });

  it('is nothing for an empty list', () => {
    expect(pickOfDay([], day)).toBeUndefined();
  });
});

describe('history rows', () => {
  const navClient = serverClient(new FakeNet());
  const localClient = new LocalLibraryClient({ pageBase: () => 'http://127.0.0.1:47001' });
  const song = (albumId: string, source: Song['source']): Song => ({
    id: `s-${albumId}`,
    albumId,
    title: 't',
    album: `Album ${albumId}`,
    artist: 'x',
    source,
  });
  const clock = manualClock(10);
  const history = new PlayHistory(new MemoryStorage(), clock);
  for (const [albumId, source] of [['n1', 'navidrome'], ['l1', 'local'], ['n1', 'navidrome'], ['l2', 'local']] as const) {
    clock.time += 1;
    history.recordPlay(song(albumId, source));
  }
  const ids = (albums: Album[]) => albums.map((album) => `${album.source}:${album.id}`);

  it.each([
    ['a server only', { client: navClient, localClient: null }, ['navidrome:n1'], ['navidrome:n1']],
    ['the local library only', { client: null, localClient }, ['local:l2', 'local:l1'], ['local:l2', 'local:l1']],
    ['both sources', { client: navClient, localClient }, ['navidrome:n1', 'local:l2', 'local:l1'], ['local:l2', 'navidrome:n1', 'local:l1']],
    ['nothing connected', { client: null, localClient: null }, [], []],
  ])('with %s', (_name, connection, popular, recent) => {
    const rows = historyRows(history.getState(), attachedSources(connection));
    expect(ids(rows.popular)).toEqual(popular);
    expect(ids(rows.recent)).toEqual(recent);
  });

  it('counts a local source attached to the merged client', async () => {
    const net = new FakeNet().subsonic('http://127.0.0.1:47002', {
      getAlbumList2: () => ({ albumList2: { album: [] } }),
      getArtists: () => ({ artists: { index: [] } }),
      search3: () => ({ searchResult3: {} }),
    });
    const merged = serverClient(net);
    await merged.attachLocal('http://127.0.0.1:47002');
    const accept = attachedSources({ client: merged, localClient: null });
    expect([accept('local'), accept('navidrome')]).toEqual([true, true]);
  });

  it('keeps 12 albums per row', () => {
    const many = new PlayHistory(new MemoryStorage(), manualClock(10));
    for (let i = 0; i < 20; i++) many.recordPlay(song(`n${i}`, 'navidrome'));
    const rows = historyRows(many.getState(), () => true);
    expect([rows.popular.length, rows.recent.length]).toEqual([12, 12]);
  });
});

describe('featured picks', () => {
  const day = 4; // 4 mod 3 = 1 and 4 mod 2 = 0
  const server = (methods: Parameters<FakeNet['subsonic']>[1]) => serverClient(new FakeNet().subsonic(NAV, methods));
  const starred = () => ({ starred2: { artist: ARTISTS, album: ALBUMS } });
  const note = (album: Album) => Promise.resolve({ text: `Note on ${album.name}` });

  it('features the artist and album of the day with their texts, reporting each as it is ready', async () => {
    const bio = `<p>${'Long story. '.repeat(40)}</p>`;
    const parts: string[] = [];
    const picks = await featuredPicks(
      server({ getStarred2: starred, getArtistInfo2: (query) => ({ artistInfo2: { biography: query.get('id') === 'a2' ? bio : '' } }) }),
      day,
      note,
      (part) => parts.push(...Object.keys(part)),
    );
    expect(picks.loaded).toBe(true);
    expect(picks.artist?.artist).toMatchObject({ id: 'a2', name: 'Bo' });
    expect(picks.artist?.bio).toBe('Long story. '.repeat(40).trim().slice(0, 240));
    expect(picks.artist?.bio).toHaveLength(240);
    expect(picks.album).toMatchObject({ album: { id: 'b1' }, note: { text: 'Note on First' } });
    expect(parts.sort()).toEqual(['album', 'artist']);
  });

  it.each([
    ['no starred albums: the banner alone', { starred2: { artist: ARTISTS } }, true, false],
    ['no starred artists: the card alone', { starred2: { album: ALBUMS } }, false, true],
    ['nothing starred', {}, false, false],
  ])('%s', async (_name, answer, banner, card) => {
    const picks = await featuredPicks(server({ getStarred2: () => answer, getArtistInfo2: () => ({}) }), day, note);
    expect([picks.loaded, picks.artist !== undefined, picks.album !== undefined]).toEqual([true, banner, card]);
  });

  it('leaves the texts out when they fail, and everything when the starred items fail', async () => {
    const failing = () => Promise.reject(new Error('down'));
    const picks = await featuredPicks(server({ getStarred2: starred, getArtistInfo2: failing }), day, failing);
    expect(picks).toMatchObject({ loaded: true, artist: { bio: '' }, album: { note: undefined } });
    expect(await featuredPicks(server({ getStarred2: failing }), day, note)).toEqual({
      loaded: true,
      artist: undefined,
      album: undefined,
    });
  });
});
