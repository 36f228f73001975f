// What the app frame hands to every screen: the engine objects, the connected music clients,
// navigation and the frame's overlays. Screens read these with the hooks below.

import { createContext, useContext } from 'react';
import type { QueueInfo } from '../native';
import type { LibraryClient } from '../engine/sources/library';
import type { LocalLibraryClient } from '../engine/sources/local';
import type { Album, Artist, Lyrics, TabId } from '../engine/types';
import type { Services } from './services';

/** Every page the frame can show. */
export type ViewId = TabId | 'radio' | 'search' | DetailViewId;
export type DetailViewId = 'album-detail' | 'artist-detail' | 'genre-detail' | 'year-detail';

/** The connected music clients (null until setup connected them). */
export interface Connection {
  client: LibraryClient | null;
  localClient: LocalLibraryClient | null;
}

export interface Navigation {
  view: ViewId;
  navigate(view: ViewId): void;
  openAlbum(album: Album): void;
  openArtist(artist: Pick<Artist, 'id' | 'name'> & Partial<Artist>): void;
  openGenre(genre: string): void;
  openYear(yearKey: string): void;
  back(): void;
  /** Changes when the local library finished (re)scanning: browse screens reload. */
  libraryRefresh: number;
  /** Changes each time the Search tab is entered: the search screen starts afresh. */
  searchReset: number;
}

export interface FrameOverlays {
  lyrics: Lyrics | null;
  lyricsLoading: boolean;
  lyricsOpen: boolean;
  setLyricsOpen(open: boolean): void;
  phoneQueueOpen: boolean;
  setPhoneQueueOpen(open: boolean): void;
  settingsOpen: boolean;
  setSettingsOpen(open: boolean): void;
  /** The guest server's addresses as the guest link resolved them (null before). */
  queueInfo: QueueInfo | null;
  /** Changes when the settings cleared the art cache: the warm-up runs again. */
  artCacheCleared: number;
  notifyArtCacheCleared(): void;
}

export const ServicesContext = createContext<Services | null>(null);
export const ConnectionContext = createContext<Connection>({ client: null, localClient: null });
export const NavigationContext = createContext<Navigation | null>(null);
export const OverlaysContext = createContext<FrameOverlays | null>(null);

function required<T>(value: T | null, name: string): T {
  if (value === null) throw new Error(`${name} is used outside the app frame`);
  return value;
}

export function useServices(): Services {
  return required(useContext(ServicesContext), 'useServices');
}

export function useConnection(): Connection {
  return useContext(ConnectionContext);
}

export function useNavigation(): Navigation {
  return required(useContext(NavigationContext), 'useNavigation');
}

export function useOverlays(): FrameOverlays {
  return required(useContext(OverlaysContext), 'useOverlays');
}
