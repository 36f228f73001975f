// The Auto DJ tree: the starred artists, albums and songs grouped by artist, then by album, with
// each album's songs in track order. Rebuilt from the starred items every time it is shown.

import type { Album, Artist, SourceKind, Song, Starred } from '../../engine/types';

export interface AutoDjAlbum {
  id: string;
  name: string;
  coverArt?: string;
  source?: SourceKind;
  songs: Song[];
}

export interface AutoDjArtist {
  id: string;
  name: string;
  source?: SourceKind;
  albums: AutoDjAlbum[];
}

export const STRAY_ALBUM_PREFIX = '__stray__';
export const STRAY_ALBUM_NAME = 'Other songs';

const UNKNOWN = 'Unknown';
/** A track number at the start of a title: "03 - Song", "1. Song", "2) Song", "10 Song". */
const LEADING_TRACK = /^(\d{1,3}) *[-.) ]/;

/** The song's track number, else a number leading its title, else Infinity (sorts last). */
export function trackSortKey(song: Pick<Song, 'track' | 'title'>): number {
  if (typeof song.track === 'number' && !Number.isNaN(song.track)) return song.track;
  const match = LEADING_TRACK.exec((song.title ?? '').trim());
  return match ? Number(match[1]) : Number.POSITIVE_INFINITY;
}

/** The songs in track order; equal keys keep their order. */
export function sortByTrack(songs: readonly Song[]): Song[] {
  return songs
    .map((song, index) => ({ song, index, key: trackSortKey(song) }))
    .sort((a, b) => (a.key === b.key ? a.index - b.index : a.key < b.key ? -1 : 1))
    .map((entry) => entry.song);
}

function artistKey(item: { artistId?: string; artist?: string }): string {
  return item.artistId || item.artist || UNKNOWN;
}

function push<T>(map: Map<string, T[]>, key: string, value: T): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

/**
 * Starred songs whose album is not starred themselves, as albums built from the songs (name,
 * artist, id and cover of the first such song), so a kiosk with only single songs starred still
 * lists them.
 */
function albumsOfLooseSongs(songs: readonly Song[], starredAlbumIds: ReadonlySet<string>): Album[] {
  const albums = new Map<string, Album>();
  for (const song of songs) {
    if (!song.albumId || starredAlbumIds.has(song.albumId) || albums.has(song.albumId)) continue;
    albums.set(song.albumId, {
      id: song.albumId,
      name: song.album || UNKNOWN,
      artist: song.artist,
      artistId: song.artistId,
      coverArt: song.coverArt ?? song.albumId,
      source: song.source,
    });
  }
  return [...albums.values()];
}

export function buildAutoDjTree(starred: Starred): AutoDjArtist[] {
  // Songs by album id; songs without one are stray songs of their artist.
  const songsByAlbum = new Map<string, Song[]>();
  const strayByArtist = new Map<string, Song[]>();
  for (const song of starred.song) {
    if (song.albumId) push(songsByAlbum, song.albumId, song);
    else push(strayByArtist, artistKey(song), song);
  }

  const starredAlbumIds = new Set(starred.album.map((album) => album.id));
  const albums = [...starred.album, ...albumsOfLooseSongs(starred.song, starredAlbumIds)];
  const albumsByArtist = new Map<string, Album[]>();
  for (const album of albums) push(albumsByArtist, artistKey(album), album);

  const known = new Map<string, Pick<Artist, 'id' | 'name' | 'source'>>();
  for (const artist of starred.artist) known.set(artist.id, artist);
  for (const album of albums) {
    if (album.artistId && !known.has(album.artistId)) {
      known.set(album.artistId, { id: album.artistId, name: album.artist || UNKNOWN, source: album.source });
    }
  }

  const keys = new Set([...known.keys(), ...albumsByArtist.keys(), ...strayByArtist.keys()]);
  const groups: AutoDjArtist[] = [];
  for (const key of keys) {
    const artist = known.get(key) ?? { id: key, name: key };
    const groupAlbums: AutoDjAlbum[] = (albumsByArtist.get(key) ?? []).map((album) => ({
      id: album.id,
      name: album.name,
      coverArt: album.coverArt,
      source: album.source,
      songs: sortByTrack(songsByAlbum.get(album.id) ?? []),
    }));
    const stray = strayByArtist.get(key);
    if (stray) {
      groupAlbums.push({ id: STRAY_ALBUM_PREFIX + key, name: STRAY_ALBUM_NAME, songs: sortByTrack(stray) });
    }
    if (groupAlbums.length === 0) continue;
    groups.push({
      id: artist.id,
      name: artist.name,
      source: artist.source ?? groupAlbums.find((album) => album.source)?.source,
      albums: groupAlbums,
    });
  }
  return groups.sort((a, b) => a.name.localeCompare(b.name));
}

/** The number of songs in all album groups. */
export function countPicks(tree: readonly AutoDjArtist[]): number {
  return tree.reduce((sum, artist) => sum + artist.albums.reduce((n, album) => n + album.songs.length, 0), 0);
}
