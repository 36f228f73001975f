// What the home screen shows: the artist and album of the day among the starred ones, and the
// play history rows limited to the sources that are attached.

import type { Connection } from '../../hooks/context';
import { mostPlayed, recentlyPlayed, type PlayHistoryMap, type SourceFilter } from '../../engine/history';
import type { LibraryClient } from '../../engine/sources/library';
import type { Album, Artist, Starred } from '../../engine/types';
import type { AlbumNote } from '../bios/album-note';
import { plainText } from '../bios/plain-text';

export const DAY_MS = 86_400_000;
/** How many albums each history row holds, and how many of them it shows. */
export const HISTORY_ROW_LENGTH = 12;
export const HISTORY_ROW_SHOWN = 8;
export const FEATURED_BIO_CHARS = 240;

/** Whole days since the epoch: the picks change at midnight UTC and hold all day. */
export function dayNumber(now: number): number {
  return Math.floor(now / DAY_MS);
}

/** The item of the day: the list is walked one step a day, in list order. */
export function pickOfDay<T>(items: readonly T[], day: number): T | undefined {
  return items.length === 0 ? undefined : items[day % items.length];
}

/** History entries of a source are shown only while that source is attached. */
export function attachedSources({ client, localClient }: Connection): SourceFilter {
  const nav = client?.hasNav() ?? false;
  const local = localClient !== null || (client?.hasLocal() ?? false);
  return (source) => (source === 'local' ? local : nav);
}

export interface HistoryRows {
  popular: Album[];
  recent: Album[];
}

export function historyRows(history: PlayHistoryMap, accept: SourceFilter): HistoryRows {
  return {
    popular: mostPlayed(history, HISTORY_ROW_LENGTH, accept),
    recent: recentlyPlayed(history, HISTORY_ROW_LENGTH, accept),
  };
}

export interface FeaturedArtist {
  artist: Artist;
  /** Plain text, at most 240 characters; empty when there is none. */
  bio: string;
}

export interface SpotlightAlbum {
  album: Album;
  note?: AlbumNote;
}

export interface FeaturedPicks {
  /** Set once the picks have been tried, found or not. */
  loaded: boolean;
  artist?: FeaturedArtist;
  album?: SpotlightAlbum;
}

const NOTHING_STARRED: Starred = { song: [], album: [], artist: [] };

/**
 * The featured artist and the spotlight album of the day, each with its text. `onPart` hears each
 * pick as soon as it is complete; failures leave a pick out or without its text.
 */
export async function featuredPicks(
  client: Pick<LibraryClient, 'getStarred' | 'getArtistInfo'>,
  day: number,
  findNote: (album: Album) => Promise<AlbumNote | undefined>,
  onPart: (part: Partial<FeaturedPicks>) => void = () => undefined,
): Promise<FeaturedPicks> {
  const starred = await client.getStarred().catch(() => NOTHING_STARRED);
  const artist = pickOfDay(starred.artist, day);
  const album = pickOfDay(starred.album, day);
  const [featured, spotlight] = await Promise.all([
    artist &&
      client
        .getArtistInfo(artist.id)
        .then((info) => plainText(info?.biography).slice(0, FEATURED_BIO_CHARS))
        .catch(() => '')
        .then((bio) => {
          onPart({ artist: { artist, bio } });
          return { artist, bio };
        }),
    album &&
      findNote(album)
        .catch(() => undefined)
        .then((note) => {
          onPart({ album: { album, note } });
          return { album, note };
        }),
  ]);
  return { loaded: true, artist: featured, album: spotlight };
}
