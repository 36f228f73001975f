// Albums grouped by year for the Years tab and the year detail, with one process-wide cache
// entry (10 minutes), and the song collection of a year shuffle.

import { shuffled } from '../../engine/shuffle';
import type { Album, Song } from '../../engine/types';

export const UNKNOWN_YEAR = 'unknown';
export const YEAR_CACHE_MS = 600000;
export const YEAR_SHUFFLE_SONGS = 400;
export const YEAR_SHUFFLE_BATCH = 6;

export interface YearBucket {
  /** The year as text, or "unknown". */
  key: string;
  year: number | undefined;
  albums: Album[];
  /** Sum of the albums' song counts. */
  songs: number;
}

/** Buckets by year, newest first, with albums without a year (or year 0) last in "unknown". */
export function bucketByYear(albums: readonly Album[]): YearBucket[] {
  const buckets = new Map<string, YearBucket>();
  for (const album of albums) {
    const year = typeof album.year === 'number' && album.year > 0 ? album.year : undefined;
    const key = year === undefined ? UNKNOWN_YEAR : String(year);
    let bucket = buckets.get(key);
    if (!bucket) {
      bucket = { key, year, albums: [], songs: 0 };
      buckets.set(key, bucket);
    }
    bucket.albums.push(album);
    bucket.songs += album.songCount ?? 0;
  }
  return [...buckets.values()].sort((a, b) => (b.year ?? -Infinity) - (a.year ?? -Infinity));
}

export function yearLabel(bucket: Pick<YearBucket, 'year'> | undefined, key: string): string {
  const year = bucket?.year ?? (key === UNKNOWN_YEAR ? undefined : Number(key));
  return year === undefined || !Number.isFinite(year) ? 'Unknown year' : String(year);
}

export interface YearAlbumSource {
  getAllAlbums(type: string, extra: Record<string, never>, max: number): Promise<Album[]>;
}

interface CacheEntry {
  client: object;
  refresh: number;
  at: number;
  buckets: YearBucket[];
}

/** One cache entry: the buckets of one client, built for one library refresh, at one time. */
export class YearCache {
  private entry: CacheEntry | undefined;

  constructor(private readonly now: () => number = Date.now) {}

  /**
   * Valid buckets for the client: younger than 10 minutes and, unless `anyRefresh`, built for
   * the same library refresh.
   */
  peek(client: object, refresh: number, anyRefresh = false): YearBucket[] | undefined {
    const entry = this.entry;
    if (!entry || entry.client !== client || this.now() - entry.at >= YEAR_CACHE_MS) return undefined;
    return anyRefresh || entry.refresh === refresh ? entry.buckets : undefined;
  }

  /** The cached buckets, or freshly built ones (stored for the next caller). */
  async get(client: YearAlbumSource & object, refresh: number, anyRefresh = false): Promise<YearBucket[]> {
    const cached = this.peek(client, refresh, anyRefresh);
    if (cached) return cached;
    const buckets = bucketByYear(await client.getAllAlbums('alphabeticalByName', {}, 100000));
    this.entry = { client, refresh, at: this.now(), buckets };
    return buckets;
  }
}

export const yearCache = new YearCache();

/**
 * The songs of a year shuffle: the albums in random order, fetched 6 at a time (batch after
 * batch) until 400 songs are collected or the albums run out; a failing album adds nothing.
 * The collected songs are shuffled and the first 400 kept.
 */
export async function collectYearSongs(
  albums: readonly Album[],
  getSongs: (album: Album) => Promise<readonly Song[]>,
  random: () => number,
): Promise<Song[]> {
  const order = shuffled(albums, random);
  const songs: Song[] = [];
  for (let at = 0; at < order.length && songs.length < YEAR_SHUFFLE_SONGS; at += YEAR_SHUFFLE_BATCH) {
    const batch = order.slice(at, at + YEAR_SHUFFLE_BATCH);
    const results = await Promise.all(batch.map((album) => getSongs(album).catch(() => [] as readonly Song[])));
    for (const list of results) songs.push(...list);
  }
  return shuffled(songs, random).slice(0, YEAR_SHUFFLE_SONGS);
}
