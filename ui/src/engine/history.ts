// The per-album play history behind the home screen's "Popular" and "Recently Played" rows:
// one entry per source and album, counted on each play, capped at the 500 most recent albums.

import { systemClock, type Clock } from './clock';
import { STORAGE_KEYS, cachedReader, isRecord, parseJsonText, writeJson, type KeyValueStorage } from './storage';
import type { Album, Song, SourceKind } from './types';

export const HISTORY_LIMIT = 500;

export interface PlayHistoryEntry {
  albumId: string;
  album: string;
  artist: string;
  artistId?: string;
  coverArt: string;
  source: SourceKind;
  playCount: number;
  /** Milliseconds since the epoch. */
  lastPlayed: number;
}

/** Record key ("<source>|<album id>") to entry. */
export type PlayHistoryMap = Readonly<Record<string, PlayHistoryEntry>>;

/** Which sources' entries a list shows; all when omitted. */
export type SourceFilter = (source: SourceKind) => boolean;

export function parseHistory(text: string | null): PlayHistoryMap {
  const value = parseJsonText(text);
  if (!isRecord(value)) return {};
  const history: Record<string, PlayHistoryEntry> = {};
  for (const [key, entry] of Object.entries(value)) {
    if (!isRecord(entry) || typeof entry.albumId !== 'string') continue;
    history[key] = {
      albumId: entry.albumId,
      album: typeof entry.album === 'string' ? entry.album : 'Unknown',
      artist: typeof entry.artist === 'string' ? entry.artist : 'Unknown',
      artistId: typeof entry.artistId === 'string' ? entry.artistId : undefined,
      coverArt: typeof entry.coverArt === 'string' ? entry.coverArt : entry.albumId,
      source: entry.source === 'local' ? 'local' : 'navidrome',
      playCount: typeof entry.playCount === 'number' ? entry.playCount : 0,
      lastPlayed: typeof entry.lastPlayed === 'number' ? entry.lastPlayed : 0,
    };
  }
  return history;
}

/**
 * The history after one more play of the song's album, trimmed to the 500 most recently played
 * albums; undefined when the song has neither an album id nor an id.
 */
export function withPlay(history: PlayHistoryMap, song: Song, now: number): PlayHistoryMap | undefined {
  const albumId = song.albumId || song.id;
  if (!albumId) return undefined;
  const source: SourceKind = song.source === 'local' ? 'local' : 'navidrome';
  const key = `${source}|${albumId}`;
  const next: Record<string, PlayHistoryEntry> = {
    ...history,
    [key]: {
      albumId,
      album: song.album || song.title || 'Unknown',
      artist: song.artist || 'Unknown',
      artistId: song.artistId,
      coverArt: song.coverArt || song.albumId || song.id,
      source,
      playCount: (history[key]?.playCount ?? 0) + 1,
      lastPlayed: now,
    },
  };
  const keys = Object.keys(next);
  if (keys.length > HISTORY_LIMIT) {
    const oldestFirst = keys.sort((a, b) => next[a].lastPlayed - next[b].lastPlayed);
    for (const old of oldestFirst.slice(0, keys.length - HISTORY_LIMIT)) delete next[old];
  }
  return next;
}

function asAlbum(entry: PlayHistoryEntry): Album {
  return {
    id: entry.albumId,
    name: entry.album,
    artist: entry.artist,
    artistId: entry.artistId,
    coverArt: entry.coverArt,
    source: entry.source,
  };
}

function ranked(
  history: PlayHistoryMap,
  n: number,
  accept: SourceFilter,
  order: (a: PlayHistoryEntry, b: PlayHistoryEntry) => number,
): Album[] {
  return Object.values(history)
    .filter((entry) => accept(entry.source))
    .sort(order)
    .slice(0, n)
    .map(asAlbum);
}

/** Most plays first; equal counts by the more recent play. */
export function mostPlayed(history: PlayHistoryMap, n = 16, accept: SourceFilter = () => true): Album[] {
  return ranked(history, n, accept, (a, b) => b.playCount - a.playCount || b.lastPlayed - a.lastPlayed);
}

export function recentlyPlayed(history: PlayHistoryMap, n = 16, accept: SourceFilter = () => true): Album[] {
  return ranked(history, n, accept, (a, b) => b.lastPlayed - a.lastPlayed);
}

export class PlayHistory {
  private readonly listeners = new Set<() => void>();
  /** The stored history; the same object until it changes. */
  readonly getState: () => PlayHistoryMap;

  constructor(
    private readonly storage: KeyValueStorage,
    private readonly clock: Pick<Clock, 'now'> = systemClock,
  ) {
    this.getState = cachedReader(storage, STORAGE_KEYS.playHistory, parseHistory);
  }

  /** Counts a play of the song's album (the player calls it on the first play of each song). */
  recordPlay(song: Song): void {
    const next = withPlay(this.getState(), song, this.clock.now());
    if (!next) return;
    writeJson(this.storage, STORAGE_KEYS.playHistory, next);
    this.notify();
  }

  mostPlayed(n = 16, accept?: SourceFilter): Album[] {
    return mostPlayed(this.getState(), n, accept);
  }

  recentlyPlayed(n = 16, accept?: SourceFilter): Album[] {
    return recentlyPlayed(this.getState(), n, accept);
  }

  /** Empties the history; false when the empty history could not be stored. */
  clear(): boolean {
    const saved = writeJson(this.storage, STORAGE_KEYS.playHistory, {});
    this.notify();
    return saved;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
