// Saved playlists: on the music server when every song lives there, otherwise on this kiosk
// (under "jl:playlists", newest first). Listing shows the kiosk's playlists before the server's.

import { systemClock, type Clock } from './clock';
import { STORAGE_KEYS, cachedReader, isRecord, parseJsonText, writeJson, type KeyValueStorage } from './storage';
import type { Song } from './types';
import type { ServerPlaylist } from './sources/subsonic';

export type PlaylistSource = 'device' | 'server';

/** A playlist kept on this kiosk. */
export interface DevicePlaylist {
  id: string;
  name: string;
  /** ISO 8601 time of saving. */
  createdAt: string;
  songs: Song[];
}

/** One line of the playlists list. Server entries carry every field the server sent. */
export interface PlaylistEntry {
  id: string;
  name: string;
  songCount: number;
  duration: number;
  changed: string;
  source: PlaylistSource;
  [key: string]: unknown;
}

/** The merged library client, as far as playlists use it. */
export interface PlaylistClient {
  hasNav(): boolean;
  getPlaylists(): Promise<ServerPlaylist[]>;
  getPlaylist(id: string): Promise<Song[]>;
  createPlaylist(name: string, songIds: readonly string[]): Promise<string>;
  deletePlaylist(id: string): Promise<void>;
}

export const PLAYLIST_MESSAGES = {
  noName: 'Give the playlist a name first.',
  empty: 'The playlist is empty. Nothing to save.',
  failed: 'Could not save the playlist.',
  storageFull: 'Could not save the playlist: the kiosk’s storage is full.',
} as const;

export const PLAYLIST_NAME_MAX = 60;

/** The kiosk keeps a playlist when there is no server or when any song is a local one. */
export function playlistDestination(client: PlaylistClient | undefined, songs: readonly Song[]): PlaylistSource {
  if (!client?.hasNav() || songs.some((song) => song.source === 'local')) return 'device';
  return 'server';
}

function parseDevicePlaylists(text: string | null): DevicePlaylist[] {
  const value = parseJsonText(text);
  return (Array.isArray(value) ? value : []).filter(
    (entry): entry is DevicePlaylist =>
      isRecord(entry) && typeof entry.id === 'string' && Array.isArray(entry.songs),
  );
}

function deviceEntry(playlist: DevicePlaylist): PlaylistEntry {
  return {
    id: playlist.id,
    name: playlist.name,
    songCount: playlist.songs.length,
    duration: playlist.songs.reduce((sum, song) => sum + (song.duration ?? 0), 0),
    changed: playlist.createdAt,
    source: 'device',
  };
}

function serverEntry(playlist: ServerPlaylist): PlaylistEntry {
  return {
    ...playlist,
    songCount: playlist.songCount ?? 0,
    duration: playlist.duration ?? 0,
    changed: playlist.changed ?? '',
    source: 'server',
  };
}

export interface PlaylistStoreOptions {
  clock?: Pick<Clock, 'now'>;
  random?: () => number;
  /** The platform's UUID source, when it has one. */
  randomUUID?: () => string;
}

export class PlaylistStore {
  private readonly listeners = new Set<() => void>();
  private readonly clock: Pick<Clock, 'now'>;
  private readonly random: () => number;
  private readonly randomUUID: (() => string) | undefined;
  /** The kiosk's playlists, newest first; the same list until they change. */
  readonly devicePlaylists: () => DevicePlaylist[];

  constructor(
    private readonly storage: KeyValueStorage,
    options: PlaylistStoreOptions = {},
  ) {
    this.clock = options.clock ?? systemClock;
    this.random = options.random ?? Math.random;
    this.randomUUID =
      'randomUUID' in options ? options.randomUUID : globalThis.crypto?.randomUUID?.bind(globalThis.crypto);
    this.devicePlaylists = cachedReader(storage, STORAGE_KEYS.playlists, parseDevicePlaylists);
  }

  /** The kiosk's playlists, then the server's (left out when the server fails). */
  async list(client?: PlaylistClient): Promise<PlaylistEntry[]> {
    const device = this.devicePlaylists().map(deviceEntry);
    if (!client) return device;
    try {
      return [...device, ...(await client.getPlaylists()).map(serverEntry)];
    } catch {
      return device;
    }
  }

  /** Saves the songs under the name where they belong; server failures reach the caller. */
  async save(
    client: PlaylistClient | undefined,
    name: string,
    songs: readonly Song[],
  ): Promise<{ source: PlaylistSource; id: string }> {
    if (client && playlistDestination(client, songs) === 'server') {
      const id = await client.createPlaylist(
        name,
        songs.map((song) => song.id),
      );
      this.notify();
      return { source: 'server', id };
    }
    const playlist: DevicePlaylist = {
      id: this.newId(),
      name,
      createdAt: new Date(this.clock.now()).toISOString(),
      songs: songs.map((song) => ({ ...song })),
    };
    this.store([playlist, ...this.devicePlaylists()]);
    return { source: 'device', id: playlist.id };
  }

  /**
   * The playlist panel's save of the whole queue: checks the name and the queue, and fails with
   * the text to show.
   */
  async saveQueue(
    client: PlaylistClient | undefined,
    name: string,
    queue: readonly Song[],
  ): Promise<{ source: PlaylistSource; id: string }> {
    const trimmed = name.trim().slice(0, PLAYLIST_NAME_MAX);
    if (!trimmed) throw new Error(PLAYLIST_MESSAGES.noName);
    if (queue.length === 0) throw new Error(PLAYLIST_MESSAGES.empty);
    try {
      return await this.save(client, trimmed, queue);
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : PLAYLIST_MESSAGES.failed;
      throw new Error(message, { cause: error });
    }
  }

  async load(client: PlaylistClient | undefined, entry: Pick<PlaylistEntry, 'id' | 'source'>): Promise<Song[]> {
    if (entry.source === 'server') return client ? client.getPlaylist(entry.id) : [];
    return this.devicePlaylists().find((playlist) => playlist.id === entry.id)?.songs ?? [];
  }

  async delete(client: PlaylistClient | undefined, entry: Pick<PlaylistEntry, 'id' | 'source'>): Promise<void> {
    if (entry.source === 'server') {
      if (!client) throw new Error('No server connected');
      await client.deletePlaylist(entry.id);
      this.notify();
      return;
    }
    this.store(this.devicePlaylists().filter((playlist) => playlist.id !== entry.id));
  }

  /** Called after every save and delete, so a list on screen can reload. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private newId(): string {
    if (this.randomUUID) return this.randomUUID();
    return `dev-${this.clock.now()}-${Math.floor(this.random() * 1000000)}`;
  }

  /** Stores the kiosk's playlists; a storage that refuses the write fails the save or delete. */
  private store(playlists: DevicePlaylist[]): void {
    const stored = writeJson(this.storage, STORAGE_KEYS.playlists, playlists);
    this.notify();
    if (!stored) throw new Error(PLAYLIST_MESSAGES.storageFull);
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
