// What the app frame hands to every screen and shared component: the engine objects, the
// connected music clients, navigation and the frame's overlays, read with the hooks below. The
// frame (app/) builds and provides them.

import { createContext, useContext } from 'react';
import type { Clock } from '../engine/clock';
import type { ClosingTime } from '../engine/closing-time';
import type { Credits } from '../engine/credits';
import type { Favorites } from '../engine/favorites';
import type { GuestQueueClient } from '../engine/guest-link';
import type { PlayHistory } from '../engine/history';
import type { PlaybackRecovery } from '../engine/playback-session';
import type { Player } from '../engine/player';
import type { PlaylistStore } from '../engine/playlists';
import type { PreferencesStore } from '../engine/preferences';
import type { RadioStations } from '../engine/radio';
import type { LibraryClient } from '../engine/sources/library';
import type { LocalLibraryClient } from '../engine/sources/local';
import type { KeyValueStorage } from '../engine/storage';
import type { Album, Artist, Lyrics } from '../engine/types';
import type { OperatorGate } from '../engine/operator-pin';
import type { NativeBridge, QueueInfo } from '../native';
import type { ViewId } from '../navigation/model';

/** The kiosk's engine objects, built once when the interface starts. */
export interface Services {
  storage: KeyValueStorage;
  bridge: NativeBridge;
  clock: Clock;
  prefs: PreferencesStore;
  credits: Credits;
  favorites: Favorites;
  history: PlayHistory;
  playlists: PlaylistStore;
  radio: RadioStations;
  player: Player;
  /** The venue's closing time: the player stops after the song that plays when it passes. */
  closing: ClosingTime;
  /** Saves the player's session and resumes it after an unexpected stop. */
  recovery: PlaybackRecovery;
  /** The local library server's client; only in use once the local source is connected. */
  local: LocalLibraryClient;
  guestQueue: GuestQueueClient;
  /** The one audio element every song and station plays through. */
  audio: HTMLAudioElement;
  /** Asks the operator PIN before operator actions. */
  operatorGate: OperatorGate;
}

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
