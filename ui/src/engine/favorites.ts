// The starred songs, albums and artists of both sources. The starred songs are Auto DJ's pool.
// Marks change at once on screen; the star calls follow one after another, and a failed call
// takes back the mark it was made for.

import { createStateStore, type Listener, type ReadableStore, type StateStore } from './state-store';
import type { AlbumWithSongs, ArtistPage, Song, StarTarget, Starred } from './types';

export interface FavoritesState {
  favoriteSongs: readonly Song[];
  favoriteIds: ReadonlySet<string>;
  favoriteAlbumIds: ReadonlySet<string>;
  favoriteArtistIds: ReadonlySet<string>;
}

/** The merged library client, as far as favourites use it. */
export interface FavoritesClient {
  getStarred(): Promise<Starred>;
  star(target: StarTarget): Promise<void>;
  unstar(target: StarTarget): Promise<void>;
  getAlbum(id: string): Promise<AlbumWithSongs>;
  getArtist(id: string): Promise<ArtistPage>;
}

const EMPTY: FavoritesState = {
  favoriteSongs: [],
  favoriteIds: new Set(),
  favoriteAlbumIds: new Set(),
  favoriteArtistIds: new Set(),
};

function withIds(ids: ReadonlySet<string>, add: Iterable<string>, on: boolean): Set<string> {
  const next = new Set(ids);
  for (const id of add) {
    if (on) next.add(id);
    else next.delete(id);
  }
  return next;
}

export class Favorites implements ReadableStore<FavoritesState> {
  private readonly store: StateStore<FavoritesState> = createStateStore(EMPTY);
  private client: FavoritesClient | undefined;
  private refreshToken = 0;

  getState(): FavoritesState {
    return this.store.getState();
  }

  subscribe(listener: Listener): () => void {
    return this.store.subscribe(listener);
  }

  /** Installs the client and reloads the starred items (none without a client). */
  setClient(client: FavoritesClient | undefined): Promise<void> {
    this.client = client;
    return this.refreshFavorites();
  }

  async refreshFavorites(): Promise<void> {
    const token = ++this.refreshToken;
    const client = this.client;
    if (!client) {
      this.store.setState(EMPTY);
      return;
    }
    try {
      const starred = await client.getStarred();
      if (token !== this.refreshToken) return;
      this.store.setState({
        favoriteSongs: starred.song,
        favoriteIds: new Set(starred.song.map((song) => song.id)),
        favoriteAlbumIds: new Set(starred.album.map((album) => album.id)),
        favoriteArtistIds: new Set(starred.artist.map((artist) => artist.id)),
      });
    } catch {
      // The old marks stay until the next refresh.
    }
  }

  async toggleStarSong(song: Song): Promise<void> {
    const client = this.client;
    if (!client) return;
    const starring = !this.getState().favoriteIds.has(song.id);
    this.markSongs([song], starring);
    try {
      await (starring ? client.star({ id: song.id }) : client.unstar({ id: song.id }));
    } catch {
      // Only the mark goes back; the list keeps its change until the next refresh.
      const { favoriteIds } = this.getState();
      this.store.setState({ favoriteIds: withIds(favoriteIds, [song.id], !starring) });
    }
  }

  async toggleStarAlbum(albumId: string): Promise<void> {
    const client = this.client;
    if (!client) return;
    const starring = !this.getState().favoriteAlbumIds.has(albumId);
    this.markAlbums([albumId], starring);
    try {
      const songs = (await client.getAlbum(albumId)).song;
      await this.send(client, { albumId }, starring);
      for (const song of songs) await this.send(client, { id: song.id }, starring);
      this.markSongs(songs, starring);
    } catch {
      this.markAlbums([albumId], !starring);
    }
  }

  async toggleStarArtist(artistId: string): Promise<void> {
    const client = this.client;
    if (!client) return;
    const starring = !this.getState().favoriteArtistIds.has(artistId);
    this.markArtist(artistId, starring);
    try {
      const albums = (await client.getArtist(artistId)).album;
      await this.send(client, { artistId }, starring);
      const songs: Song[] = [];
      for (const album of albums) {
        await this.send(client, { albumId: album.id }, starring);
        const albumSongs = (await client.getAlbum(album.id)).song;
        // Unstarring an artist unstars its albums; their songs only lose their marks here.
        if (starring) for (const song of albumSongs) await this.send(client, { id: song.id }, true);
        songs.push(...albumSongs);
      }
      this.markAlbums(
        albums.map((album) => album.id),
        starring,
      );
      this.markSongs(songs, starring);
    } catch {
      this.markArtist(artistId, !starring);
    }
  }

  private send(client: FavoritesClient, target: StarTarget, starring: boolean): Promise<void> {
    return starring ? client.star(target) : client.unstar(target);
  }

  /** Sets or clears the songs' marks and adds them to or removes them from the list. */
  private markSongs(songs: readonly Song[], on: boolean): void {
    const { favoriteSongs, favoriteIds } = this.getState();
    const ids = new Set(songs.map((song) => song.id));
    const listed = new Set(favoriteSongs.map((song) => song.id));
    // One entry per id, in the order the songs came.
    const added = new Map(songs.filter((song) => !listed.has(song.id)).map((song) => [song.id, song]));
    const list = on ? [...favoriteSongs, ...added.values()] : favoriteSongs.filter((song) => !ids.has(song.id));
    this.store.setState({ favoriteSongs: list, favoriteIds: withIds(favoriteIds, ids, on) });
  }

  private markAlbums(albumIds: readonly string[], on: boolean): void {
    const { favoriteAlbumIds } = this.getState();
    this.store.setState({ favoriteAlbumIds: withIds(favoriteAlbumIds, albumIds, on) });
  }

  private markArtist(artistId: string, on: boolean): void {
    const { favoriteArtistIds } = this.getState();
    this.store.setState({ favoriteArtistIds: withIds(favoriteArtistIds, [artistId], on) });
  }
}
