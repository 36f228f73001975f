// Records shared across the kiosk engine: the song, album, artist and genre items that travel
// between the music sources, the player and the guest queue, and the operator's preferences.

/** Which music source owns an item. */
export type SourceKind = 'navidrome' | 'local';

/** Loudness corrections in dB relative to −18 LUFS, and sample peaks (1 is full scale), as Subsonic servers send them. */
export interface ReplayGain {
  trackGain?: number;
  albumGain?: number;
  trackPeak?: number;
  albumPeak?: number;
}

/** A song as it travels through the interface, the player and the guest queue link. */
export interface Song {
  id: string;
  title: string;
  artist: string;
  album: string;
  artistId?: string;
  albumId?: string;
  coverArt?: string;
  /** Seconds. */
  duration?: number;
  track?: number;
  genre?: string;
  suffix?: string;
  /** Absent on server songs that no merge step has tagged; then treated as "navidrome". */
  source?: SourceKind;
  /** For local songs: the id for the local server's own endpoints (equal to `id`). */
  localId?: string;
  /** Guest name attached by the guest queue. */
  addedBy?: string;
  /** Who added it from a phone (the guest server's key for that guest), for fair turns. */
  guest?: string;
  /** From the song's tags or the library's measurement; absent when unknown. */
  replayGain?: ReplayGain;
}

export interface Album {
  id: string;
  name: string;
  artist?: string;
  artistId?: string;
  coverArt?: string;
  /** Date text; compared as text when sorting newest first. */
  created?: string;
  year?: number;
  songCount?: number;
  source?: SourceKind;
}

/** An album with its songs, as getAlbum returns it. */
export interface AlbumWithSongs extends Album {
  song: Song[];
}

export interface Artist {
  id: string;
  name: string;
  source?: SourceKind;
  albumCount?: number;
  coverArt?: string;
}

/** An artist page: the artist and its albums. */
export interface ArtistPage {
  artist: Artist;
  album: Album[];
}

export interface Genre {
  name: string;
  songCount: number;
  albumCount: number;
}

/** One line of lyrics; `time` in milliseconds for timed lines. */
export interface LyricLine {
  time?: number;
  text: string;
}

export interface Lyrics {
  synced: boolean;
  lines: LyricLine[];
}

/** Starred items of a source (or of both, joined). */
export interface Starred {
  song: Song[];
  album: Album[];
  artist: Artist[];
}

/** Search results (artists only when asked for). */
export interface SearchResult {
  song: Song[];
  album: Album[];
  artist: Artist[];
}

/** What to star or unstar: a song (`id`), an album or an artist. */
export interface StarTarget {
  id?: string;
  albumId?: string;
  artistId?: string;
}

/** The navigation tabs that the operator can order. */
export const TAB_IDS = [
  'home',
  'newest',
  'artists',
  'albums',
  'genres',
  'years',
  'shuffle',
  'favorites',
  'playlists',
] as const;
export type TabId = (typeof TAB_IDS)[number];

export type VisualizerStyle = 'bars' | 'aurora' | 'rings' | 'wave';
export type CoverSize = 'sm' | 'md' | 'lg';
export type NavTabStyle = 'track' | 'gradient' | 'soft' | 'glass' | 'outline' | 'minimal';

/** The operator's settings, stored as one record. */
/** Even loudness. off: no correction. track: each song's own gain. album: the album's gain while an album plays in order. */
export type LoudnessMode = 'off' | 'track' | 'album';

/** Which queued songs guests may remove from their phones. */
export type GuestRemoveRule = 'any' | 'own' | 'none';

export interface Preferences {
  visualizer: boolean;
  visualizerIdleSec: number;
  visualizerStyle: VisualizerStyle;
  visualizerFFT: boolean;
  visualizerLyrics: boolean;
  visualizerLyricsScrim: boolean;
  phoneQueue: boolean;
  letterJump: boolean;
  sourceBadges: boolean;
  artistBios: boolean;
  radio: boolean;
  creditSystem: boolean;
  creditFreePlay: boolean;
  creditPulseKey: string;
  creditCreditsPerPulse: number;
  creditSongsPerCredit: number;
  musicVideos: boolean;
  touchKeyboard: boolean;
  crossfade: boolean;
  crossfadeSec: number;
  autoDj: boolean;
  savedPlaylists: boolean;
  tabHome: boolean;
  tabNewest: boolean;
  tabAlbums: boolean;
  tabArtists: boolean;
  tabGenres: boolean;
  tabYears: boolean;
  tabRandom: boolean;
  tabOrder: TabId[];
  coverSize: CoverSize;
  navTabStyle: NavTabStyle;
  startFullscreen: boolean;
  optionsButton: boolean;
  accentColor: string;
  autoDjColor: string;
  djMatchesAccent: boolean;
  rainbowMode: boolean;
  rainbowSpeedSec: number;
  /** Songs one guest may have waiting (0: no limit). */
  guestSongLimit: number;
  guestFairTurns: boolean;
  /** With fair turns: minutes after which a played song may be added again (0: any time). */
  guestRepeatWindowMin: number;
  guestSkip: boolean;
  guestPlayPause: boolean;
  guestVolume: boolean;
  guestRemove: GuestRemoveRule;
  /** Even loudness: off, each song's own gain, or the album's gain while an album plays in order. */
  loudnessMode: LoudnessMode;
  /** Decibels added to every corrected song, −6 … +6. */
  loudnessPreampDb: number;
  closingTimeOn: boolean;
  /** "HH:MM", local time, in steps of 15 minutes. */
  closingTime: string;
  /** Keys written by other versions are kept and written back unchanged. */
  [unknownKey: string]: unknown;
}

export const DEFAULT_ACCENT_COLOR = '#2dd4bf';
export const DEFAULT_AUTO_DJ_COLOR = '#fbbf24';

export const DEFAULT_PREFERENCES: Readonly<Preferences> = Object.freeze({
  visualizer: true,
  visualizerIdleSec: 120,
  visualizerStyle: 'bars',
  visualizerFFT: true,
  visualizerLyrics: true,
  visualizerLyricsScrim: true,
  phoneQueue: true,
  letterJump: true,
  sourceBadges: true,
  artistBios: true,
  radio: true,
  creditSystem: false,
  creditFreePlay: false,
  creditPulseKey: 'F12',
  creditCreditsPerPulse: 1,
  creditSongsPerCredit: 1,
  musicVideos: true,
  touchKeyboard: true,
  crossfade: true,
  crossfadeSec: 3,
  autoDj: true,
  savedPlaylists: true,
  tabHome: true,
  tabNewest: true,
  tabAlbums: true,
  tabArtists: true,
  tabGenres: true,
  tabYears: true,
  tabRandom: true,
  tabOrder: [...TAB_IDS],
  coverSize: 'md',
  navTabStyle: 'soft',
  startFullscreen: true,
  optionsButton: false,
  accentColor: DEFAULT_ACCENT_COLOR,
  autoDjColor: DEFAULT_AUTO_DJ_COLOR,
  djMatchesAccent: false,
  rainbowMode: false,
  rainbowSpeedSec: 18,
  guestSongLimit: 5,
  guestFairTurns: false,
  guestRepeatWindowMin: 60,
  guestSkip: true,
  guestPlayPause: true,
  guestVolume: true,
  guestRemove: 'any',
  loudnessMode: 'off',
  loudnessPreampDb: 0,
  closingTimeOn: false,
  closingTime: '23:00',
});

/** The platform's fetch, as the engine's network clients receive it. */
export type Fetch = (url: string, init?: RequestInit) => Promise<Response>;

/** Calls the page's fetch at call time (so a test or polyfill installed later is used). */
export const pageFetch: Fetch = (url, init) => globalThis.fetch(url, init);

/** An internet radio station. */
export interface Station {
  id: string;
  name: string;
  url: string;
  genre: string;
}
