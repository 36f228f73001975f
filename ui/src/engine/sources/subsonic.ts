// A Subsonic REST client for one server: token authentication made once per client, one GET per
// call with the answer's envelope checked, and the few shapes the kiosk reads out of it.

import SparkMD5 from 'spark-md5';
import { queueInfo } from '../../native';
import {
  pageFetch,
  type Album,
  type AlbumWithSongs,
  type Artist,
  type ArtistPage,
  type Fetch,
  type Genre,
  type Lyrics,
  type SearchResult,
  type Song,
  type StarTarget,
  type Starred,
} from '../types';

const API_VERSION = '1.16.1';
const CLIENT_NAME = 'JiveLantern';

export interface SubsonicConfig {
  url: string;
  username: string;
  password: string;
}

export interface SubsonicClientOptions {
  fetch?: Fetch;
  /** Uniform random numbers in [0, 1), for the salt. */
  random?: () => number;
  /** The guest queue server's base address, "" while unknown; covers then go through its proxy. */
  queueBase?: () => string;
}

/** A failure the server reported: `code` is the HTTP status or the Subsonic error code. */
export class SubsonicError extends Error {
  constructor(
    readonly code: number,
    message: string,
  ) {
    super(message);
    this.name = 'SubsonicError';
  }
}

export type ParamValue = string | number | boolean | undefined | readonly (string | number)[];
export type Params = Record<string, ParamValue>;

/** The members of a "subsonic-response" the kiosk reads. */
export interface SubsonicResponse {
  status?: string;
  error?: { code?: number; message?: string };
  albumList2?: { album?: Album[] };
  album?: AlbumWithSongs;
  artists?: { index?: { artist?: Artist[] }[] };
  artist?: Artist & { album?: Album[] };
  artistInfo2?: ArtistInfo;
  genres?: { genre?: { name?: string; value?: string; songCount?: number; albumCount?: number }[] };
  song?: Song;
  songsByGenre?: { song?: Song[] };
  starred2?: Partial<Starred>;
  playlists?: { playlist?: ServerPlaylist[] };
  playlist?: ServerPlaylist & { song?: Song[]; entry?: Song[] };
  searchResult3?: Partial<SearchResult>;
  lyricsList?: { structuredLyrics?: StructuredLyrics[] };
  lyrics?: { value?: string; artist?: string; title?: string };
}

export interface ArtistInfo {
  biography?: string;
  musicBrainzId?: string;
  lastFmUrl?: string;
  smallImageUrl?: string;
  mediumImageUrl?: string;
  largeImageUrl?: string;
  similarArtist?: Artist[];
  [key: string]: unknown;
}

export interface ServerPlaylist {
  id: string;
  name: string;
  songCount?: number;
  duration?: number;
  changed?: string;
  [key: string]: unknown;
}

interface StructuredLyrics {
  synced?: boolean;
  line?: { start?: number; time?: number; value?: string; text?: string }[];
}

/**
 * The base address of a server as typed at setup: trimmed, "http://" added when no scheme is
 * given, trailing slashes and a trailing "/rest" removed.
 */
export function normaliseServerUrl(typed: string): string {
  let url = typed.trim();
  if (!/^https?:\/\//i.test(url)) url = `http://${url}`;
  url = stripTrailingSlashes(url);
  if (/\/rest$/i.test(url)) url = url.slice(0, -'/rest'.length);
  return url;
}

export function stripTrailingSlashes(url: string): string {
  return url.replace(/\/+$/, '');
}

/** The REST base: the configured address without trailing slashes, ending in "/rest" once. */
function restBase(url: string): string {
  const base = stripTrailingSlashes(url);
  return base.endsWith('/rest') ? base : `${base}/rest`;
}

const SALT_ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz';

function randomText(length: number, random: () => number): string {
  let text = '';
  for (let i = 0; i < length; i++) text += SALT_ALPHABET[Math.floor(random() * SALT_ALPHABET.length)];
  return text;
}

/** MD5 of the UTF-8 bytes of password + salt, as 32 lower-case hexadecimal digits. */
export function subsonicToken(password: string, salt: string): string {
  return SparkMD5.hash(password + salt);
}

function appendParams(query: URLSearchParams, params: Params): void {
  for (const [name, value] of Object.entries(params)) {
    if (value === undefined) continue;
    if (Array.isArray(value)) for (const item of value) query.append(name, String(item));
    else query.append(name, String(value));
  }
}

export function pageQueueBase(): string {
  return typeof window === 'undefined' ? '' : queueInfo().baseUrl;
}

// ---- lyrics text ----

/** A time tag at the start of a line: [m:ss] or [mm:ss], then "." or ":" and 1 to 3 digits. */
const LEADING_TIME_TAG = /^\[(\d{1,2}):(\d{2})(?:[.:](\d{1,3}))?\]/;
/** A time tag anywhere in a line, with an optional "." fraction. */
const TIME_TAG = /\[\d{1,2}:\d{2}(?:\.\d{1,3})?\]/;

/** Lines split on CR LF or LF, blank ones dropped. */
export function splitLines(text: string): string[] {
  return text.split(/\r?\n/).filter((line) => line.trim() !== '');
}

/** The time of a line's leading tag in milliseconds, and the text after it (untrimmed). */
export function leadingTimeTag(line: string): { time: number; rest: string } | undefined {
  const match = LEADING_TIME_TAG.exec(line);
  if (!match) return undefined;
  const fraction = Number((match[3] ?? '').padEnd(3, '0'));
  const time = (Number(match[1]) * 60 + Number(match[2])) * 1000 + fraction;
  return { time, rest: line.slice(match[0].length) };
}

/**
 * Plain lyrics text as a server sends it: synced when every line holds a time tag; tagged lines
 * become timed lines (text trimmed, kept even when empty), other lines stay as they are.
 */
export function parseLyricsText(text: string): Lyrics {
  const lines = splitLines(text);
  return {
    synced: lines.every((line) => TIME_TAG.test(line)),
    lines: lines.map((line) => {
      const tag = leadingTimeTag(line);
      return tag ? { time: tag.time, text: tag.rest.trim() } : { text: line };
    }),
  };
}

export class SubsonicClient {
  readonly config: SubsonicConfig;
  readonly base: string;
  private readonly auth: URLSearchParams;
  private readonly fetch: Fetch;
  private readonly queueBase: () => string;

  constructor(config: SubsonicConfig, options: SubsonicClientOptions = {}) {
    this.config = { ...config };
    this.base = restBase(config.url);
    this.fetch = options.fetch ?? pageFetch;
    this.queueBase = options.queueBase ?? pageQueueBase;
    const salt = randomText(8, options.random ?? Math.random);
    this.auth = new URLSearchParams([
      ['u', config.username],
      ['t', subsonicToken(config.password, salt)],
      ['s', salt],
      ['v', API_VERSION],
      ['c', CLIENT_NAME],
    ]);
  }

  /** The address of a method with the authentication query and the given parameters. */
  methodUrl(method: string, params: Params = {}): string {
    const query = new URLSearchParams(this.auth);
    appendParams(query, params);
    return `${this.base}/${method}?${query}`;
  }

  /** Calls a method and answers the "subsonic-response" object of a successful answer. */
  async call(method: string, params: Params = {}): Promise<SubsonicResponse> {
    const response = await this.fetch(this.methodUrl(method, { ...params, f: 'json' }));
    if (!response.ok) throw new SubsonicError(response.status, `Server responded ${response.status}`);
    const body = (await response.json()) as { 'subsonic-response'?: SubsonicResponse } | null;
    const inner = body?.['subsonic-response'];
    if (typeof inner !== 'object' || inner === null) throw new Error('Malformed response');
    if (inner.status !== 'ok') {
      throw new SubsonicError(inner.error?.code ?? -1, inner.error?.message ?? 'Unknown error');
    }
    return inner;
  }

  async ping(): Promise<void> {
    await this.call('ping');
  }

  getCoverUrl(id: string | undefined, size = 300): string | undefined {
    if (!id) return undefined;
    const queue = this.queueBase();
    if (queue) return `${stripTrailingSlashes(queue)}/art/nd/${encodeURIComponent(id)}?size=${size}`;
    return this.methodUrl('getCoverArt', { id, size });
  }

  getStreamUrl(id: string, flac = false): string {
    return this.methodUrl('stream', { id, format: flac ? 'flac' : undefined });
  }

  async getAlbumList(type: string, size = 100, offset = 0, extra: Params = {}): Promise<Album[]> {
    const answer = await this.call('getAlbumList2', { type, size, offset, ...extra });
    return answer.albumList2?.album ?? [];
  }

  /** Pages of 500 until a short page or `max` albums. */
  async getAllAlbums(type: string, extra: Params = {}, max = 1000): Promise<Album[]> {
    const pageSize = 500;
    const albums: Album[] = [];
    for (let offset = 0; offset < max; offset += pageSize) {
      const page = await this.getAlbumList(type, pageSize, offset, extra);
      albums.push(...page);
      if (page.length < pageSize) break;
    }
    return albums.slice(0, max);
  }

  async getAlbum(id: string): Promise<AlbumWithSongs> {
    const answer = await this.call('getAlbum', { id });
    if (!answer.album) throw new Error('Malformed response');
    return { ...answer.album, song: answer.album.song ?? [] };
  }

  async getSong(id: string): Promise<Song> {
    const answer = await this.call('getSong', { id });
    if (!answer.song) throw new Error('Malformed response');
    return answer.song;
  }

  async getArtists(): Promise<Artist[]> {
    const answer = await this.call('getArtists');
    return (answer.artists?.index ?? []).flatMap((index) => index.artist ?? []);
  }

  async getArtist(id: string): Promise<ArtistPage> {
    const answer = await this.call('getArtist', { id });
    const artist = answer.artist;
    if (!artist) throw new Error('Malformed response');
    return { artist: { id: artist.id, name: artist.name }, album: artist.album ?? [] };
  }

  async getArtistInfo(id: string): Promise<ArtistInfo | undefined> {
    try {
      return (await this.call('getArtistInfo2', { id })).artistInfo2;
    } catch {
      return undefined;
    }
  }

  async getGenres(): Promise<Genre[]> {
    const answer = await this.call('getGenres');
    return (answer.genres?.genre ?? []).map((genre) => ({
      name: genre.name ?? genre.value ?? 'Unknown',
      songCount: genre.songCount ?? 0,
      albumCount: genre.albumCount ?? 0,
    }));
  }

  async getAllSongsByGenre(genre: string, count = 2000): Promise<Song[]> {
    const answer = await this.call('getSongsByGenre', { genre, count });
    return answer.songsByGenre?.song ?? [];
  }

  async getStarred(): Promise<Starred> {
    const starred = (await this.call('getStarred2')).starred2;
    return { song: starred?.song ?? [], album: starred?.album ?? [], artist: starred?.artist ?? [] };
  }

  async star(target: StarTarget): Promise<void> {
    await this.call('star', starParams(target));
  }

  async unstar(target: StarTarget): Promise<void> {
    await this.call('unstar', starParams(target));
  }

  async scrobble(id: string, submission = true): Promise<void> {
    await this.call('scrobble', { id, submission: submission ? 'true' : 'false' });
  }

  async getPlaylists(): Promise<ServerPlaylist[]> {
    return (await this.call('getPlaylists')).playlists?.playlist ?? [];
  }

  async getPlaylist(id: string): Promise<Song[]> {
    const playlist = (await this.call('getPlaylist', { id })).playlist;
    return playlist?.song ?? playlist?.entry ?? [];
  }

  async createPlaylist(name: string, songIds: readonly string[]): Promise<string> {
    return (await this.call('createPlaylist', { name, songId: songIds })).playlist?.id ?? '';
  }

  async deletePlaylist(id: string): Promise<void> {
    await this.call('deletePlaylist', { id });
  }

  async search(query: string, albumCount = 48, songCount = 48, artistCount = 0): Promise<SearchResult> {
    const result = (await this.call('search3', { query, albumCount, songCount, artistCount })).searchResult3;
    return { song: result?.song ?? [], album: result?.album ?? [], artist: result?.artist ?? [] };
  }

  /** Structured lyrics by song id, else the plain lyrics by artist and title. */
  async getLyrics(song: Pick<Song, 'id' | 'artist' | 'title'>): Promise<Lyrics | undefined> {
    let answer: SubsonicResponse;
    try {
      answer = await this.call('getLyricsBySongId', { id: song.id });
    } catch {
      return this.getLyricsByName(song);
    }
    const structured = answer.lyricsList?.structuredLyrics?.[0];
    if (structured?.line?.length) {
      const lines = structured.line
        .map((line) => ({ time: line.start ?? line.time, text: (line.value ?? line.text ?? '').trim() }))
        .filter((line) => line.text !== '');
      return { synced: structured.synced === true, lines };
    }
    if (typeof answer.lyrics?.value === 'string') return parseLyricsText(answer.lyrics.value);
    return undefined;
  }

  private async getLyricsByName(song: Pick<Song, 'artist' | 'title'>): Promise<Lyrics | undefined> {
    try {
      const answer = await this.call('getLyrics', { artist: song.artist, title: song.title });
      const text = answer.lyrics?.value;
      if (typeof text !== 'string') return undefined;
      return { synced: false, lines: splitLines(text).map((line) => ({ text: line })) };
    } catch {
      return undefined;
    }
  }
}

/** Exactly one of the target's ids, the song's first. */
function starParams(target: StarTarget): Params {
  if (target.id) return { id: target.id };
  if (target.albumId) return { albumId: target.albumId };
  return { artistId: target.artistId };
}
