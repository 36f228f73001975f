import { describe, expect, it } from 'vitest';
import { YEAR_CACHE_MS, YearCache, bucketByYear, collectYearSongs, yearLabel } from '../../src/screens/browse/year-buckets';
import { seededRandom } from '../support/fake-net';
import type { Album, Song } from '../../src/engine/types';

const album = (id: string, year: number | undefined, songCount?: number): Album => ({ id, name: id, year, songCount });

describe('year buckets', () => {
  it('groups by year, newest first, with no year and year 0 last as "unknown"', () => {
    const buckets = bucketByYear([
      album('a', 1969, 10),
      album('b', undefined, 3),
      album('c', 2001, 12),
      album('d', 0),
      album('e', 1969, 7),
    ]);
    expect(buckets.map((bucket) => [bucket.key, bucket.albums.map((a) => a.id), bucket.songs])).toEqual([
      ['2001', ['c'], 12],
      ['1969', ['a', 'e'], 17],
      ['unknown', ['b', 'd'], 3],
    ]);
    expect(buckets.map((bucket) => yearLabel(bucket, bucket.key))).toEqual(['2001', '1969', 'Unknown year']);
  });

  it('names a year that is no longer in the library from its key', () => {
    expect(yearLabel(undefined, '1984')).toBe('1984');
    expect(yearLabel(undefined, 'unknown')).toBe('Unknown year');
  });
});

describe('year cache', () => {
  function setup() {
    let now = 0;
    let builds = 0;
    const cache = new YearCache(() => now);
    const client = {
      getAllAlbums: async () => {
        builds++;
        return [album('a', 1999, 1)];
      },
    };
    return { cache, client, builds: () => builds, advance: (ms: number) => (now += ms) };
  }

  it('serves the same client and library refresh for 10 minutes', async () => {
    const { cache, client, builds, advance } = setup();
    await cache.get(client, 0);
    advance(YEAR_CACHE_MS - 1);
    await cache.get(client, 0);
    expect(builds()).toBe(1);
    advance(1);
    await cache.get(client, 0);
    expect(builds()).toBe(2);
  });

  it('rebuilds for another client or another refresh, unless any refresh will do', async () => {
    const { cache, client, builds } = setup();
    await cache.get(client, 0);
    await cache.get({ ...client }, 0);
    expect(builds()).toBe(2);
    await cache.get(client, 1);
    expect(builds()).toBe(3);
    await cache.get(client, 7, true);
    expect(builds()).toBe(3);
  });
});

describe('year shuffle', () => {
  const songsOf = (album: Album): Song[] =>
    Array.from({ length: album.songCount ?? 0 }, (_, i) => ({ id: `${album.id}-${i}`, title: '', artist: '', album: album.id }));

  it('plays exactly 400 of a year with 1000 songs, fetching 6 albums at a time until it has enough', async () => {
    const albums = Array.from({ length: 20 }, (_, i) => album(`al${i}`, 1990, 50));
    let inFlight = 0;
    let most = 0;
    let fetched = 0;
    const songs = await collectYearSongs(
      albums,
      async (item) => {
        fetched++;
        most = Math.max(most, ++inFlight);
        await new Promise((resolve) => setTimeout(resolve, 1));
        inFlight--;
        return songsOf(item);
      },
      seededRandom(3),
    );
    expect(songs).toHaveLength(400);
    expect(new Set(songs.map((song) => song.id)).size).toBe(400);
    expect(most).toBe(6);
    expect(fetched).toBe(12); // 300 songs after two batches, 600 after the third
  });

  it('skips failing albums and plays what the others gave', async () => {
    const albums = [album('ok', 1990, 3), album('bad', 1990, 3), album('ok2', 1990, 2)];
    const songs = await collectYearSongs(
      albums,
      async (item) => {
        if (item.id === 'bad') throw new Error('gone');
        return songsOf(item);
      },
      seededRandom(1),
    );
    expect(songs.map((song) => song.album).sort()).toEqual(['ok', 'ok', 'ok', 'ok2', 'ok2']);
  });
});
