// The search behind the Search screen: every change of the query starts over, and 350 ms after
// the last change one search runs over the merged library, then over the local library. Each
// change starts a new generation, so answers of superseded queries are dropped.

import type { Clock, TimerId } from '../../engine/clock';
import type { LocalSearchAlbum } from '../../engine/sources/local';
import type { Album, Artist, SearchResult, Song } from '../../engine/types';

export const SEARCH_DEBOUNCE_MS = 350;
const SERVER_ALBUMS = 24;
const SERVER_SONGS = 24;
const SERVER_ARTISTS = 12;

export interface SearchSources {
  client: { search(query: string, albumCount: number, songCount: number, artistCount: number): Promise<SearchResult> } | null;
  local: { search(query: string): Promise<{ songs: Song[]; albums: LocalSearchAlbum[] }> } | null;
}

export interface SearchResults {
  serverAlbums: Album[];
  serverSongs: Song[];
  serverArtists: Artist[];
  localSongs: Song[];
  localAlbums: Album[];
}

export interface SearchView extends SearchResults {
  searching: boolean;
  searched: boolean;
}

export const EMPTY_SEARCH: SearchView = {
  serverAlbums: [],
  serverSongs: [],
  serverArtists: [],
  localSongs: [],
  localAlbums: [],
  searching: false,
  searched: false,
};

/** An album of the local quick search as an album record of the local source. */
export function localAlbumRecord(album: LocalSearchAlbum): Album {
  return {
    id: album.id,
    name: album.name,
    artist: album.artist,
    artistId: album.artist_id,
    coverArt: album.id,
    songCount: album.song_count,
    source: 'local',
  };
}

export function hasResults(view: SearchResults): boolean {
  return (
    view.serverAlbums.length + view.serverSongs.length + view.serverArtists.length + view.localSongs.length + view.localAlbums.length >
    0
  );
}

export class SearchRunner {
  private view: SearchView = EMPTY_SEARCH;
  private generation = 0;
  private timer: TimerId | undefined;

  constructor(
    private readonly clock: Clock,
    private readonly onChange: (view: SearchView) => void,
  ) {}

  /** A new query: an empty one clears everything, any other is searched after the pause. */
  setQuery(query: string, sources: SearchSources): void {
    const generation = this.restart();
    const trimmed = query.trim();
    if (trimmed === '') {
      this.publish(EMPTY_SEARCH);
      return;
    }
    this.publish({ ...this.view, searching: true });
    this.timer = this.clock.setTimeout(() => void this.run(trimmed, sources, generation), SEARCH_DEBOUNCE_MS);
  }

  /** Drops any search in flight or waiting and empties the results. */
  reset(): void {
    this.restart();
    this.publish(EMPTY_SEARCH);
  }

  dispose(): void {
    this.restart();
  }

  private restart(): number {
    this.clock.clearTimeout(this.timer);
    this.timer = undefined;
    return ++this.generation;
  }

  private publish(view: SearchView): void {
    this.view = view;
    this.onChange(view);
  }

  private async run(query: string, sources: SearchSources, generation: number): Promise<void> {
    const current = () => generation === this.generation;
    if (sources.client) {
      let found: SearchResult = { album: [], song: [], artist: [] };
      try {
        found = await sources.client.search(query, SERVER_ALBUMS, SERVER_SONGS, SERVER_ARTISTS);
      } catch {
        // A failed search shows empty server sections.
      }
      if (!current()) return;
      this.publish({ ...this.view, serverAlbums: found.album, serverSongs: found.song, serverArtists: found.artist });
    }
    this.publish({ ...this.view, searched: true });
    if (sources.local) {
      let songs: Song[] = [];
      let albums: Album[] = [];
      try {
        const found = await sources.local.search(query);
        songs = found.songs;
        albums = found.albums.map(localAlbumRecord);
      } catch {
        // A failed local search shows an empty local section.
      }
      if (!current()) return;
      this.publish({ ...this.view, localSongs: songs, localAlbums: albums });
    }
    this.publish({ ...this.view, searching: false });
  }
}
