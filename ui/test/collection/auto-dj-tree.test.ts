import { describe, expect, it } from 'vitest';
import { buildAutoDjTree, countPicks, sortByTrack, trackSortKey } from '../../src/screens/collection/auto-dj-tree';
import type { Album, Artist, Song } from '../../src/engine/types';

function song(id: string, extra: Partial<Song> = {}): Song {
  return { id, title: id, artist: 'A', album: 'B', ...extra };
}

describe('track sort key', () => {
  it.each([
    [{ track: 7, title: '01 - Ignored' }, 7],
    [{ track: 0, title: 'Zero' }, 0],
    [{ title: '03 - Intro' }, 3],
    [{ title: '1. One' }, 1],
    [{ title: '2) Two' }, 2],
    [{ title: '10 - Ten' }, 10],
    [{ title: '10 Ten' }, 10],
    [{ title: '  4.Padded' }, 4],
    [{ title: '5   ) spaced' }, 5],
    [{ title: '1234 - Four digits' }, Infinity],
    [{ title: '99Problems' }, Infinity],
    [{ title: '7' }, Infinity],
    [{ title: 'No number' }, Infinity],
    [{ title: '' }, Infinity],
  ])('%j sorts as %s', (fields, key) => {
    expect(trackSortKey(fields as Song)).toBe(key);
  });

  it('orders 1., 2) and 10 - before unnumbered titles, keeping ties in order', () => {
    const songs = [
      song('plain', { title: 'Plain' }),
      song('ten', { title: '10 - Ten' }),
      song('two', { title: '2) Two' }),
      song('one', { title: '1. One' }),
      song('also-plain', { title: 'Also plain' }),
      song('two-again', { track: 2, title: 'Second two' }),
    ];
    expect(sortByTrack(songs).map((s) => s.id)).toEqual(['one', 'two', 'two-again', 'ten', 'plain', 'also-plain']);
  });
});

describe('Auto DJ tree', () => {
  const albums: Album[] = [
    { id: 'al-blue', name: 'Blue', artist: 'Miles', artistId: 'ar-miles', coverArt: 'cv-blue' },
    { id: 'al-empty', name: 'Nothing Starred', artist: 'Miles', artistId: 'ar-miles' },
    { id: 'al-noid', name: 'Tagless', artist: 'Nameless Band' },
    { id: 'al-coltrane', name: 'Giant Steps', artist: 'Coltrane', artistId: 'ar-coltrane' },
  ];
  const artists: Artist[] = [
    { id: 'ar-miles', name: 'Miles Davis' },
    { id: 'ar-lonely', name: 'Starred Alone' },
  ];
  const songs: Song[] = [
    song('blue-2', { albumId: 'al-blue', track: 2, artistId: 'ar-miles' }),
    song('blue-1', { albumId: 'al-blue', track: 1, artistId: 'ar-miles' }),
    song('stray-b', { title: 'B side', artistId: 'ar-miles' }),
    song('stray-a', { title: '1. A side', artistId: 'ar-miles' }),
    song('stray-named', { artist: 'Only A Name' }),
    song('stray-unknown', { artist: '' }),
    song('loose', { albumId: 'al-loose', album: 'Unstarred Album', artist: 'Loose', artistId: 'ar-loose', coverArt: 'cv-loose' }),
    song('loose-2', { albumId: 'al-loose', album: 'Unstarred Album', artist: 'Loose', artistId: 'ar-loose', track: 1 }),
  ];
  const tree = buildAutoDjTree({ song: songs, album: albums, artist: artists });
  const shape = tree.map((artist) => ({
    id: artist.id,
    name: artist.name,
    albums: artist.albums.map((album) => `${album.id}:${album.songs.map((s) => s.id).join(',')}`),
  }));

  it('groups albums and stray songs under their artists, sorted by name', () => {
    expect(shape).toEqual([
      { id: 'ar-coltrane', name: 'Coltrane', albums: ['al-coltrane:'] },
      { id: 'ar-loose', name: 'Loose', albums: ['al-loose:loose-2,loose'] },
      {
        id: 'ar-miles',
        name: 'Miles Davis',
        albums: ['al-blue:blue-1,blue-2', 'al-empty:', '__stray__ar-miles:stray-a,stray-b'],
      },
      { id: 'Nameless Band', name: 'Nameless Band', albums: ['al-noid:'] },
      { id: 'Only A Name', name: 'Only A Name', albums: ['__stray__Only A Name:stray-named'] },
      { id: 'Unknown', name: 'Unknown', albums: ['__stray__Unknown:stray-unknown'] },
    ]);
  });

  it('names the stray group "Other songs" and drops artists with nothing under them', () => {
    const miles = tree.find((artist) => artist.id === 'ar-miles');
    expect(miles?.albums.at(-1)?.name).toBe('Other songs');
    expect(tree.some((artist) => artist.id === 'ar-lonely')).toBe(false);
  });

  it('builds an album from a starred song whose album is not starred', () => {
    const loose = tree.find((artist) => artist.id === 'ar-loose')?.albums[0];
    expect(loose).toMatchObject({ id: 'al-loose', name: 'Unstarred Album', coverArt: 'cv-loose' });
  });

  it('counts every song in every album group as a pick', () => {
    expect(countPicks(tree)).toBe(songs.length);
    expect(buildAutoDjTree({ song: [], album: [], artist: artists })).toEqual([]);
  });
});
