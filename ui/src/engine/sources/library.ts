// The merged view over the music server and the local library: every item tagged with its
// source, lists joined with the local copy winning over a duplicate, and each call routed to the
// source that owns the id.

import type {
  Album,
  AlbumWithSongs,
  Artist,
  ArtistPage,
  Fetch,
  Genre,
  Lyrics,
  SearchResult,
  Song,
  SourceKind,
  StarTarget,
  Starred,
} from '../types';
import {
  SubsonicClient,
  pageQueueBase,
  stripTrailingSlashes,
  type ArtistInfo,
  type Params,
  type ServerPlaylist,
  type SubsonicConfig,
} from './subsonic';
import { LocalLibraryClient, localCoverUrl, localStreamUrl } from './local';
import { shuffled } from '../shuffle';

export const MERGE_CACHE_TTL = 30000;
const WHOLE_CATALOGUE = 100000;
const LOCAL_USER = 'local';
/** The local server ignores Subsonic credentials; the client still needs some. */
const LOCAL_PLACEHOLDER_PASSWORD = 'x';

export interface LibraryClientOptions {
  fetch?: Fetch;
  random?: () => number;
  now?: () => number;
  queueBase?: () => string;
}

// ---- merging rules ----

/** Name and artist, trimmed and lower-cased, joined by NUL: one album on either source. */
export function albumKey(album: Pick<Album, 'name' | 'artist'>): string {
  return `${(album.name ?? '').trim().toLowerCase()}\0${(album.artist ?? '').trim().toLowerCase()}`;
}

function nameKey(item: { name?: string }): string {
  return (item.name ?? '').trim().toLowerCase();
}

/**
 * Keeps one item per key in the order keys first appear; a local item replaces whatever was
 * kept under its key, so the local copy wins.
 */
export function dedupeBy<T extends { source?: SourceKind }>(items: readonly T[], keyOf: (item: T) => string): T[] {
  const kept = new Map<string, T>();
  for (const item of items) {
    const key = keyOf(item);
    if (!kept.has(key) || item.source === 'local') kept.set(key, item);
  }
  return [...kept.values()];
}

function compareNames(a: { name?: string }, b: { name?: string }): number {
  const x = (a.name ?? '').toLowerCase();
  const y = (b.name ?? '').toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}

/** Newest first by `created` text for the date-ordered list types, else by name. */
function sortMergedAlbums(albums: Album[], type: string): Album[] {
  if (type === 'newest' || type === 'recent' || type === 'frequent') {
    return albums.sort((a, b) => {
      const x = a.created ?? '';
      const y = b.created ?? '';
      return x < y ? 1 : x > y ? -1 : 0;
    });
  }
  return albums.sort(compareNames);
}

/** Genres merged by lower-case name (first spelling kept, counts summed), most songs first. */
export function mergeGenres(genres: readonly Genre[]): Genre[] {
  const merged = new Map<string, Genre>();
  for (const genre of genres) {
    const key = genre.name.toLowerCase();
    const seen = merged.get(key);
    if (seen) {
      seen.songCount += genre.songCount ?? 0;
      seen.albumCount += genre.albumCount ?? 0;
    } else {
      merged.set(key, { name: genre.name, songCount: genre.songCount ?? 0, albumCount: genre.albumCount ?? 0 });
    }
  }
  return [...merged.values()].sort((a, b) => b.songCount - a.songCount);
}

function tag<T extends object>(items: readonly T[], source: SourceKind): (T & { source: SourceKind })[] {
  return items.map((item) => ({ ...item, source }));
}

function tagLocalSongs(songs: readonly Song[]): Song[] {
  return songs.map((song) => ({ ...song, source: 'local', localId: song.id }));
}

async function orEmpty<T>(call: Promise<T[]> | undefined): Promise<T[]> {
  try {
    return (await call) ?? [];
  } catch {
    return [];
  }
}

// ---- the merged client ----

export class LibraryClient {
  private readonly nav: SubsonicClient | undefined;
  private local: SubsonicClient | undefined;
  /** The local server's own endpoints (lyrics side files), at the same base. */
  private localOwn: LocalLibraryClient | undefined;
  private localBase = '';
  private localIds = new Set<string>();
  private localIdsGeneration = 0;
  private readonly mergeCache = new Map<string, { at: number; albums: Album[] }>();
  private readonly mergeInFlight = new Map<string, Promise<Album[]>>();
  private readonly options: LibraryClientOptions;
  private readonly random: () => number;
  private readonly now: () => number;
  private readonly queueBase: () => string;

  constructor(nav?: SubsonicClient, options: LibraryClientOptions = {}) {
    this.nav = nav;
    this.options = options;
    this.random = options.random ?? Math.random;
    this.now = options.now ?? Date.now;
    this.queueBase = options.queueBase ?? pageQueueBase;
  }

  /** The server's configuration, or an empty address with the local user name. */
  get config(): SubsonicConfig {
    return this.nav?.config ?? { url: '', username: LOCAL_USER, password: '' };
  }

  hasNav(): boolean {
    return this.nav !== undefined;
  }

  hasLocal(): boolean {
    return this.local !== undefined;
  }

  hasBothSources(): boolean {
    return this.hasNav() && this.hasLocal();
  }

  async attachLocal(base: string): Promise<void> {
    this.localBase = stripTrailingSlashes(base);
    this.local = new SubsonicClient(
      { url: this.localBase, username: LOCAL_USER, password: LOCAL_PLACEHOLDER_PASSWORD },
      this.options,
    );
    this.localOwn = new LocalLibraryClient({ fetch: this.options.fetch });
    this.localOwn.setBase(this.localBase);
    await this.refreshLocalIds();
  }

  /** Rebuilds the set of ids the local source owns (after attaching and after each scan). */
  async refreshLocalIds(): Promise<void> {
    this.mergeCache.clear();
    this.mergeInFlight.clear();
    const local = this.localOwn;
    // Without a server every id is local (isLocal): nothing to list.
    if (!local || !this.nav) return;
    const generation = ++this.localIdsGeneration;
    let ids = new Set<string>();
    try {
      ids = new Set(await local.getLibraryIds());
    } catch {
      // An unreadable local library owns nothing: every id goes to the server.
    }
    if (generation === this.localIdsGeneration) this.localIds = ids;
  }

  isLocal(id: string | undefined): boolean {
    if (!id || !this.local) return false;
    return this.nav ? this.localIds.has(id) : true;
  }

  async ping(): Promise<void> {
    const client = this.nav ?? this.local;
    if (!client) throw new Error('No library source configured');
    await client.ping();
  }

  getCoverUrl(id: string | undefined, size = 300): string | undefined {
    if (!id) return undefined;
    if (this.isLocal(id)) {
      const queue = this.queueBase();
      if (queue) return `${stripTrailingSlashes(queue)}/art/local/${encodeURIComponent(id)}`;
      return localCoverUrl(this.localBase, id);
    }
    return this.nav?.getCoverUrl(id, size);
  }

  getStreamUrl(id: string, flac = false): string {
    if (this.isLocal(id)) return localStreamUrl(this.localBase, id);
    return this.nav?.getStreamUrl(id, flac) ?? '';
  }

  async getAlbumList(type: string, size = 100, offset = 0, extra: Params = {}): Promise<Album[]> {
    if (this.nav && this.local) {
      return (await this.mergedInOrder(type, extra)).slice(offset, offset + size);
    }
    const [client, source] = this.onlySource();
    return client ? tag(await client.getAlbumList(type, size, offset, extra), source) : [];
  }

  async getAllAlbums(type: string, extra: Params = {}, max = 1000): Promise<Album[]> {
    if (this.nav && this.local) return (await this.mergedInOrder(type, extra)).slice(0, max);
    const [client, source] = this.onlySource();
    return client ? tag(await client.getAllAlbums(type, extra, max), source) : [];
  }

  private async mergedInOrder(type: string, extra: Params): Promise<Album[]> {
    const merged = await this.getFullMerged(type, extra);
    return type === 'random' ? shuffled(merged, this.random) : merged;
  }

  /** Both whole catalogues joined, de-duplicated and sorted; cached per type and parameters. */
  async getFullMerged(type: string, extra: Params = {}): Promise<Album[]> {
    const key = `${type}\0${JSON.stringify(extra)}`;
    const cached = this.mergeCache.get(key);
    if (cached && this.now() - cached.at < MERGE_CACHE_TTL) return cached.albums;
    let pending = this.mergeInFlight.get(key);
    if (!pending) {
      pending = this.fetchMerged(key, type, extra).finally(() => this.mergeInFlight.delete(key));
      this.mergeInFlight.set(key, pending);
    }
    return pending;
  }

  private async fetchMerged(key: string, type: string, extra: Params): Promise<Album[]> {
    const [navAlbums, localAlbums] = await Promise.all([
      this.nav ? this.nav.getAllAlbums(type, extra, WHOLE_CATALOGUE) : [],
      orEmpty(this.local?.getAllAlbums(type, extra, WHOLE_CATALOGUE)),
    ]);
    const joined = [...tag(navAlbums, 'navidrome'), ...tag(localAlbums, 'local')];
    const albums = sortMergedAlbums(dedupeBy(joined, albumKey), type);
    this.mergeCache.set(key, { at: this.now(), albums });
    return albums;
  }

  async getAlbum(id: string): Promise<AlbumWithSongs> {
    if (this.local && this.isLocal(id)) {
      const album = await this.local.getAlbum(id);
      return { ...album, source: 'local', song: tagLocalSongs(album.song) };
    }
    if (this.nav) return this.nav.getAlbum(id);
    throw new Error(`Unknown album ${id}`);
  }

  async getSong(id: string): Promise<Song> {
    if (this.local && this.isLocal(id)) return tagLocalSongs([await this.local.getSong(id)])[0];
    if (this.nav) return this.nav.getSong(id);
    throw new Error(`Unknown song ${id}`);
  }

  async getArtists(): Promise<Artist[]> {
    const navArtists = this.nav ? tag(await this.nav.getArtists(), 'navidrome') : [];
    if (!this.local) return navArtists;
    const localArtists = tag(await orEmpty(this.local.getArtists()), 'local');
    return dedupeBy([...navArtists, ...localArtists], nameKey).sort(compareNames);
  }

  async getArtist(id: string): Promise<ArtistPage> {
    const ownerIsLocal = this.isLocal(id);
    const owner = ownerIsLocal ? this.local : this.nav;
    if (!owner) throw new Error(`Unknown artist ${id}`);
    const ownerSource: SourceKind = ownerIsLocal ? 'local' : 'navidrome';
    const page = await owner.getArtist(id);
    const albums: Album[] = tag(page.album, ownerSource);
    const other = ownerIsLocal ? this.nav : this.local;
    if (other) {
      try {
        const match = (await other.getArtists()).find((artist) => nameKey(artist) === nameKey(page.artist));
        if (match) {
          const keys = new Set(albums.map(albumKey));
          const otherSource: SourceKind = ownerIsLocal ? 'navidrome' : 'local';
          for (const album of tag((await other.getArtist(match.id)).album, otherSource)) {
            if (!keys.has(albumKey(album))) albums.push(album);
          }
        }
      } catch {
        // The other source only adds albums; without it the page shows the owner's.
      }
    }
    return { artist: { ...page.artist, source: ownerSource }, album: albums };
  }

  async getArtistInfo(id: string): Promise<ArtistInfo | undefined> {
    try {
      if (this.local && this.isLocal(id)) {
        if (this.nav) {
          const name = nameKey((await this.local.getArtist(id)).artist);
          const match = (await this.nav.getArtists()).find((artist) => nameKey(artist) === name);
          if (match) return await this.nav.getArtistInfo(match.id);
        }
        return await this.local.getArtistInfo(id);
      }
      return await this.nav?.getArtistInfo(id);
    } catch {
      return undefined;
    }
  }

  async getGenres(): Promise<Genre[]> {
    const navGenres = this.nav ? await this.nav.getGenres() : [];
    const localGenres = await orEmpty(this.local?.getGenres());
    return mergeGenres([...navGenres, ...localGenres]);
  }

  async getAllSongsByGenre(genre: string, count = 2000): Promise<Song[]> {
    const navSongs = this.nav ? tag(await this.nav.getAllSongsByGenre(genre, count), 'navidrome') : [];
    const localSongs = tagLocalSongs(await orEmpty(this.local?.getAllSongsByGenre(genre, count)));
    return [...navSongs, ...localSongs];
  }

  async getStarred(): Promise<Starred> {
    const navStarred = this.nav ? await this.nav.getStarred() : { song: [], album: [], artist: [] };
    let localStarred: Starred = { song: [], album: [], artist: [] };
    try {
      if (this.local) localStarred = await this.local.getStarred();
    } catch {
      // Counts as nothing starred locally.
    }
    return {
      song: [...tag(navStarred.song, 'navidrome'), ...tagLocalSongs(localStarred.song)],
      album: dedupeBy([...tag(navStarred.album, 'navidrome'), ...tag(localStarred.album, 'local')], albumKey),
      artist: [...tag(navStarred.artist, 'navidrome'), ...tag(localStarred.artist, 'local')],
    };
  }

  star(target: StarTarget): Promise<void> {
    return this.routeStar(target, (client, routed) => client.star(routed));
  }

  unstar(target: StarTarget): Promise<void> {
    return this.routeStar(target, (client, routed) => client.unstar(routed));
  }

  private async routeStar(
    target: StarTarget,
    send: (client: SubsonicClient, target: StarTarget) => Promise<void>,
  ): Promise<void> {
    if (this.local) {
      if (this.isLocal(target.id)) return send(this.local, { id: target.id });
      if (this.isLocal(target.albumId)) return send(this.local, { albumId: target.albumId });
      if (this.isLocal(target.artistId)) return send(this.local, { artistId: target.artistId });
    }
    if (!this.nav) throw new Error('No library source configured');
    return send(this.nav, target);
  }

  async search(query: string, albumCount = 48, songCount = 48, artistCount = 0): Promise<SearchResult> {
    const empty: SearchResult = { song: [], album: [], artist: [] };
    const [navResult, localResult] = await Promise.all([
      this.nav ? this.nav.search(query, albumCount, songCount, artistCount) : empty,
      this.local?.search(query, albumCount, songCount, artistCount).catch(() => empty) ?? empty,
    ]);
    return {
      song: [...tag(navResult.song, 'navidrome'), ...tagLocalSongs(localResult.song)],
      album: dedupeBy([...tag(navResult.album, 'navidrome'), ...tag(localResult.album, 'local')], albumKey),
      artist: [...tag(navResult.artist, 'navidrome'), ...tag(localResult.artist, 'local')],
    };
  }

  async scrobble(id: string, submission = true): Promise<void> {
    await this.nav?.scrobble(id, submission);
  }

  /** Local songs read their side file through the local server; others ask the server. */
  async getLyrics(song: Song): Promise<Lyrics | undefined> {
    if (this.localOwn && (song.source === 'local' || this.isLocal(song.id))) {
      return this.localOwn.getLyrics(song).catch(() => undefined);
    }
    return this.nav?.getLyrics(song);
  }

  async getPlaylists(): Promise<ServerPlaylist[]> {
    return this.nav ? this.nav.getPlaylists() : [];
  }

  async getPlaylist(id: string): Promise<Song[]> {
    return this.nav ? this.nav.getPlaylist(id) : [];
  }

  async createPlaylist(name: string, songIds: readonly string[]): Promise<string> {
    if (!this.nav) throw new Error('No server connected');
    return this.nav.createPlaylist(name, songIds);
  }

  async deletePlaylist(id: string): Promise<void> {
    if (!this.nav) throw new Error('No server connected');
    await this.nav.deletePlaylist(id);
  }

  /** The single attached source and its word, when exactly one is attached (or none). */
  private onlySource(): [SubsonicClient | undefined, SourceKind] {
    return this.nav ? [this.nav, 'navidrome'] : [this.local, 'local'];
  }
}
