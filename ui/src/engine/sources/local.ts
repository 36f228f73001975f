// The client of the local library server's own JSON endpoints (ping, scan, library status and
// ids, quick search, lyrics) and of its stream and cover addresses, plus the rescan the kiosk runs
// whenever a local client is set.

import { localBase, pageBridge, type NativeBridge } from '../../native';
import { systemClock, type Clock, type TimerId } from '../clock';
import { pageFetch, type Fetch, type Lyrics, type ReplayGain, type Song } from '../types';
import { STORAGE_KEYS, isRecord, readText, readRecord, type KeyValueStorage } from '../storage';
import { leadingTimeTag, splitLines, stripTrailingSlashes } from './subsonic';

export const DEFAULT_LOCAL_BASE = 'http://127.0.0.1:47836';

export interface LocalLibraryClientOptions {
  fetch?: Fetch;
  storage?: KeyValueStorage;
  bridge?: NativeBridge;
  /** The address the native side placed in the page ("" when none). */
  pageBase?: () => string;
}

/** The library status of GET /library (lists left as the server sends them). */
export interface LibraryStatus {
  root?: string | null;
  scanning: boolean;
  error?: string | null;
  album_count?: number;
  song_count?: number;
  [key: string]: unknown;
}

/** A song of the local server's own search, in its own field names. */
export interface LocalSearchSong {
  id: string;
  title: string;
  artist: string;
  artist_id?: string;
  album: string;
  album_id?: string;
  cover_art?: string;
  duration?: number;
  track?: number;
  genre?: string;
  suffix?: string;
  year?: number;
  has_lyrics?: boolean;
  replay_gain?: ReplayGain;
}

export interface LocalSearchAlbum {
  id: string;
  name: string;
  artist?: string;
  artist_id?: string;
  song_count?: number;
  duration?: number;
  year?: number;
  genre?: string;
}

export function localStreamUrl(base: string, id: string): string {
  return `${base}/stream?${new URLSearchParams({ id })}`;
}

/** The cover of an album or artist; with a size, scaled down by the server to fit that many pixels. */
export function localCoverUrl(base: string, id: string, size?: number): string {
  const params = new URLSearchParams({ id });
  if (size !== undefined) params.set('size', String(size));
  return `${base}/art?${params}`;
}

/** A song of the local quick search as the interface's song record. */
function songFromLocalSearch(song: LocalSearchSong): Song {
  return {
    id: song.id,
    localId: song.id,
    title: song.title,
    artist: song.artist,
    artistId: song.artist_id,
    album: song.album,
    albumId: song.album_id,
    coverArt: song.cover_art,
    duration: song.duration,
    track: song.track,
    genre: song.genre,
    suffix: song.suffix,
    source: 'local',
    replayGain: song.replay_gain,
  };
}

/**
 * A lyrics side file's text: synced when at least one line starts with a time tag; every line
 * trimmed and timed or plain, empty ones dropped.
 */
export function parseLocalLyrics(text: string): Lyrics {
  const lines = splitLines(text).map((raw) => {
    const line = raw.trim();
    const tag = leadingTimeTag(line);
    return tag ? { time: tag.time, text: tag.rest.trim() } : { text: line };
  });
  return {
    synced: lines.some((line) => line.time !== undefined),
    lines: lines.filter((line) => line.text !== ''),
  };
}

/** The local server's own refusal of a request, with its reason ("path must be absolute", …). */
export class ScanRefusal extends Error {}

export class LocalLibraryClient {
  private base: string | undefined;
  private pending: Promise<string> | undefined;
  private readonly fetch: Fetch;
  private readonly storage: KeyValueStorage | undefined;
  private readonly bridge: NativeBridge;
  private readonly pageBase: () => string;

  constructor(options: LocalLibraryClientOptions = {}) {
    this.fetch = options.fetch ?? pageFetch;
    this.storage = options.storage;
    this.bridge = options.bridge ?? pageBridge;
    this.pageBase = options.pageBase ?? (() => (typeof window === 'undefined' ? '' : localBase()));
  }

  /** Resolves the server's address once; concurrent callers share the resolution. */
  getBase(): Promise<string> {
    if (this.base !== undefined) return Promise.resolve(this.base);
    this.pending ??= this.resolveBase().then((base) => {
      this.base = stripTrailingSlashes(base);
      return this.base;
    });
    return this.pending;
  }

  setBase(address: string): void {
    this.base = stripTrailingSlashes(address);
  }

  private async resolveBase(): Promise<string> {
    const fromPage = this.pageBase();
    if (fromPage) return fromPage;
    if (this.bridge.isNative()) {
      try {
        const info = await this.bridge.invoke<{ baseUrl?: unknown }>('local_library_info');
        if (typeof info?.baseUrl === 'string' && info.baseUrl !== '') return info.baseUrl;
      } catch {
        // Fall through to the stored override and the default.
      }
    }
    const stored = this.storage ? readText(this.storage, STORAGE_KEYS.localBase) : null;
    return stored || DEFAULT_LOCAL_BASE;
  }

  private async request(path: string, init?: RequestInit): Promise<unknown> {
    const response = await this.fetch(`${await this.getBase()}${path}`, init);
    if (!response.ok) throw new Error(`Local library server responded ${response.status}`);
    return response.json();
  }

  async ping(): Promise<boolean> {
    try {
      const body = await this.request('/ping');
      return isRecord(body) && body.ok === true;
    } catch {
      return false;
    }
  }

  /** Asks the server to scan a folder; a refusal (relative path, …) fails as a ScanRefusal. */
  async scan(path: string): Promise<void> {
    const body = await this.request('/scan', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ path }),
    });
    if (isRecord(body) && typeof body.error === 'string') throw new ScanRefusal(body.error);
  }

  /** The user's home folder as the shell reports it, or undefined outside the shell. */
  async homeFolder(): Promise<string | undefined> {
    if (!this.bridge.isNative()) return undefined;
    try {
      const info = await this.bridge.invoke<{ home?: unknown }>('local_library_info');
      return typeof info?.home === 'string' && info.home !== '' ? info.home : undefined;
    } catch {
      return undefined;
    }
  }

  /** The scan's state and the list lengths only: light enough to poll during a long scan. */
  async getLibraryStatus(): Promise<LibraryStatus> {
    return (await this.request('/library/status')) as LibraryStatus;
  }

  /** Every id the library answers for (songs, albums, artists), without their records. */
  async getLibraryIds(): Promise<string[]> {
    const body = await this.request('/library/ids');
    if (!isRecord(body)) throw new Error('Local library server sent no ids');
    return [body.songs, body.albums, body.artists].flatMap((list) =>
      Array.isArray(list) ? list.filter((id): id is string => typeof id === 'string') : [],
    );
  }

  /** The stream address; the default server address stands in while the base is unresolved. */
  getStreamUrl(id: string): string {
    return localStreamUrl(this.base ?? DEFAULT_LOCAL_BASE, id);
  }

  async getStreamUrlAsync(id: string): Promise<string> {
    return localStreamUrl(await this.getBase(), id);
  }

  getCoverUrl(id: string, size?: number): string {
    return localCoverUrl(this.base ?? DEFAULT_LOCAL_BASE, id, size);
  }

  async getCoverUrlAsync(id: string): Promise<string> {
    return localCoverUrl(await this.getBase(), id);
  }

  async search(query: string): Promise<{ songs: Song[]; albums: LocalSearchAlbum[] }> {
    const body = await this.request(`/search?${new URLSearchParams({ q: query })}`);
    const result = isRecord(body) ? body : {};
    const songs = Array.isArray(result.songs) ? (result.songs as LocalSearchSong[]) : [];
    const albums = Array.isArray(result.albums) ? (result.albums as LocalSearchAlbum[]) : [];
    return { songs: songs.map(songFromLocalSearch), albums };
  }

  async getLyrics(song: Pick<Song, 'id' | 'localId'>): Promise<Lyrics | undefined> {
    const id = song.localId || song.id;
    const body = await this.request(`/lyrics?${new URLSearchParams({ id })}`);
    return isRecord(body) && typeof body.value === 'string' ? parseLocalLyrics(body.value) : undefined;
  }
}

// ---- rescan at start ----

export const RESCAN_POLL_MS = 1200;
export const RESCAN_GIVE_UP_MS = 300000;

/** The source choice record under "jl:local". */
export interface SourceChoice {
  source?: 'navidrome' | 'local' | 'both';
  path?: string;
}

export function readSourceChoice(storage: KeyValueStorage): SourceChoice {
  const record = readRecord(storage, STORAGE_KEYS.sourceChoice) ?? {};
  const source = record.source;
  return {
    source: source === 'navidrome' || source === 'local' || source === 'both' ? source : undefined,
    path: typeof record.path === 'string' ? record.path : undefined,
  };
}

export interface RescanHooks {
  /** The scanning indicator: true while waiting, false on completion or when giving up. */
  onScanning(scanning: boolean): void;
  /** The scan finished: refresh the local ids and reload the browse screens. */
  onFinished(): void;
}

/**
 * Posts a scan of the stored folder, then polls the library status every 1200 ms until it shows
 * neither a running scan nor an error. After 300000 ms the indicator is cleared but polling goes
 * on; a failed poll stops it. Does nothing without a stored path. Returns a stop function.
 */
export function startRescan(
  local: LocalLibraryClient,
  storage: KeyValueStorage,
  hooks: RescanHooks,
  clock: Clock = systemClock,
): () => void {
  const path = readSourceChoice(storage).path;
  if (!path) return () => {};
  let stopped = false;
  let pollTimer: TimerId | undefined;
  let indicator = true;
  const clearIndicator = () => {
    if (indicator) hooks.onScanning(false);
    indicator = false;
  };
  hooks.onScanning(true);
  const giveUpTimer = clock.setTimeout(clearIndicator, RESCAN_GIVE_UP_MS);
  const stop = () => {
    stopped = true;
    clock.clearTimeout(pollTimer);
    clock.clearTimeout(giveUpTimer);
  };
  const poll = async () => {
    try {
      const status = await local.getLibraryStatus();
      if (stopped) return;
      if (!status.scanning && !status.error) {
        stop();
        clearIndicator();
        hooks.onFinished();
        return;
      }
      pollTimer = clock.setTimeout(poll, RESCAN_POLL_MS);
    } catch {
      if (stopped) return;
      stop();
      clearIndicator();
    }
  };
  // A refused scan request still leaves the status to report on.
  void local
    .scan(path)
    .catch(() => undefined)
    .then(() => {
      if (!stopped) pollTimer = clock.setTimeout(poll, RESCAN_POLL_MS);
    });
  return stop;
}
