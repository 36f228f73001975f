// The player: the one owner of playback in the kiosk. It holds the play queue and the current
// song, drives the single audio output element (volume, mute, fades between songs), repeats and
// shuffles, continues with Auto DJ picks from the starred songs, plays internet radio, re-opens
// stalled streams and charges credits in paid coin-op mode. Screens, the guest queue link and the
// radio screen act only through its operations and read its state through `subscribe`.

import { autoDjMayContinue, pickAutoDj, pickFromPool } from './auto-dj';
import type { AudioTap } from './audio-graph';
import { systemClock, type Clock, type TimerId } from './clock';
import { isPaidMode, songCharge } from './credits';
import { VolumeRamp, fadeLengthMs } from './crossfade';
import {
  currentSong,
  insertAfterCurrent,
  moveGroup,
  moveItem,
  nextRepeatMode,
  removeAt,
  removeMany,
  shuffleQueue,
  type QueuePosition,
  type RepeatMode,
} from './player-queue';
import { STALL_CHECK_MS, checkStall, newStallWatch, type StallWatch } from './stall-watchdog';
import { createStateStore, type Listener, type ReadableStore, type StateStore } from './state-store';
import type { FavoritesClient, FavoritesState } from './favorites';
import { STORAGE_KEYS, readRecord, writeJson, type KeyValueStorage } from './storage';
import type { Album, AlbumWithSongs, Preferences, Song, Station } from './types';

export type { RepeatMode } from './player-queue';

/** The audio output element, as far as the player uses it. */
export interface AudioOutput extends EventTarget {
  src: string;
  crossOrigin: string | null;
  preload: string;
  volume: number;
  currentTime: number;
  readonly duration: number;
  readonly paused: boolean;
  readonly ended: boolean;
  readonly error: { readonly code: number } | null;
  play(): Promise<void>;
  pause(): void;
  load(): void;
  removeAttribute(name: string): void;
}

/** The merged library client, as far as the player (and the favourites it holds) use it. */
export interface PlayerClient extends FavoritesClient {
  getStreamUrl(id: string, flac?: boolean): string;
  scrobble(id: string, submission?: boolean): Promise<unknown>;
  getAlbumList(type: string, size?: number): Promise<readonly Album[]>;
  getAlbum(id: string): Promise<AlbumWithSongs>;
}

/** The local library client, as far as the player uses it. */
export interface PlayerLocalClient {
  getStreamUrlAsync(id: string): Promise<string>;
}

/** The starred songs and their marks; the songs are Auto DJ's pool. */
export interface PlayerFavorites {
  getState(): FavoritesState;
  subscribe(listener: Listener): () => void;
  /** Installs the client and reloads the starred items. */
  setClient(client: FavoritesClient | undefined): unknown;
  toggleStarSong(song: Song): unknown;
}

/** The credits object: the gate of paid operations and the charge of song starts. */
export interface PlayerCredits {
  /** Passes, or shows "Insert coin to play" and refuses. */
  gate(): boolean;
  spend(amount?: number): void;
  recordSong(): void;
}

export interface PlayerState {
  client: PlayerClient | null;
  localClient: PlayerLocalClient | null;
  queue: readonly Song[];
  currentIndex: number;
  /** The queue entry at `currentIndex`, or null. */
  current: Song | null;
  isPlaying: boolean;
  /** A stalled or failed stream is being re-opened. */
  reconnecting: boolean;
  currentTime: number;
  duration: number;
  /** The output element, for the visualizer and the seek bar (read only). */
  audioRef: AudioOutput;
  volume: number;
  muted: boolean;
  repeat: RepeatMode;
  shuffleOn: boolean;
  /** The Auto DJ latch. */
  autoDj: boolean;
  radio: Station | null;
  radioError: string | null;
}

export interface PlayerOptions {
  audio: AudioOutput;
  storage: KeyValueStorage;
  prefs: { read(): Preferences };
  credits: PlayerCredits;
  /** The starred songs, refreshed here whenever the client changes. */
  favorites: PlayerFavorites;
  /** The play history, told about the first play event of each new current song. */
  history: { recordPlay(song: Song): void };
  /** A fresh stream address for a station's address. */
  radioStreamUrl: (stationUrl: string) => string;
  /** The element's analyser tap, when the page offers Web Audio. */
  tap?: AudioTap;
  /** Station streams come through the local server's relay, so they can be fetched CORS-clean. */
  radioViaRelay?: boolean;
  clock?: Clock;
  random?: () => number;
}

export const RADIO_UNSUPPORTED = 'This station refused the connection or the stream format is unsupported.';
export const RADIO_UNREACHABLE = 'Could not connect to this station. Check your internet connection.';

const DEFAULT_VOLUME = 0.25;
const SAVE_DELAY_MS = 400;
const SKIP_FADE_MS = 350;
const SKIP_AFTER_MS = 380;
const START_FADE_MS = 300;
const END_FADE_MIN_MS = 150;
const END_FADE_MIN_LEFT_SEC = 0.4;
const RESTART_THRESHOLD_SEC = 3;
const RADIO_RETRIES = 3;
const RADIO_RETRY_STEP_MS = 500;
const MEDIA_ERR_SRC_NOT_SUPPORTED = 4;

interface StoredSettings {
  volume: number;
  muted: boolean;
  repeat: RepeatMode;
}

/** The stored volume, mute and repeat mode; anything unusable takes its initial value. */
export function parseStoredSettings(value: Record<string, unknown> | undefined): StoredSettings {
  const volume = value?.volume;
  const repeat = value?.repeat;
  return {
    volume: typeof volume === 'number' && Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : DEFAULT_VOLUME,
    muted: value?.muted === true,
    repeat: repeat === 'all' || repeat === 'one' ? repeat : 'off',
  };
}

/** What the output element holds: a song (by id), a station, or nothing. */
type Loaded = { kind: 'song'; id: string } | { kind: 'radio' } | { kind: 'none' };

export class Player implements ReadableStore<PlayerState> {
  private readonly store: StateStore<PlayerState>;
  private readonly audio: AudioOutput;
  private readonly storage: KeyValueStorage;
  private readonly prefs: { read(): Preferences };
  private readonly credits: PlayerCredits;
  /** The starred songs (Auto DJ's pool) and their operations, for screens. */
  readonly favorites: PlayerFavorites;
  private readonly history: { recordPlay(song: Song): void };
  private readonly radioStreamUrl: (stationUrl: string) => string;
  private readonly tap: AudioTap | undefined;
  private readonly radioViaRelay: boolean;
  private readonly clock: Clock;
  private readonly random: () => number;
  private readonly ramp: VolumeRamp;

  // Loading: the reload counter, and what the last load was made for.
  private reloadCount = 0;
  private loadedFor: { id: string | undefined; reload: number; client: unknown; localClient: unknown } = {
    id: undefined,
    reload: 0,
    client: null,
    localClient: null,
  };
  private loadToken = 0;
  private loaded: Loaded = { kind: 'none' };
  private readonly flacAlbums = new Set<string>();

  // Credits and play records.
  private lastChargedId: string | undefined;
  private songCounter = 0;
  private autoDjPick = false;
  private lastRecordedId: string | undefined;

  // Fades.
  private fadeOutStarted = false;
  private fadeInPending = false;
  private skipPending = false;
  private skipTimer: TimerId | undefined;

  // Stall watchdog.
  private watchKey: string | undefined;
  private watch: StallWatch;
  private watchTimer: TimerId | undefined;
  private lastSeekAt = Number.NEGATIVE_INFINITY;

  // Radio retries.
  private radioRetries = 0;
  private radioTimer: TimerId | undefined;

  // Cross-origin mode: allowed by the probe, and forced for good once the element is tapped.
  private corsAllowed = false;
  private corsForever = false;

  private saveTimer: TimerId | undefined;

  constructor(options: PlayerOptions) {
    this.audio = options.audio;
    this.storage = options.storage;
    this.prefs = options.prefs;
    this.credits = options.credits;
    this.favorites = options.favorites;
    this.history = options.history;
    this.radioStreamUrl = options.radioStreamUrl;
    this.tap = options.tap;
    this.radioViaRelay = options.radioViaRelay ?? false;
    this.clock = options.clock ?? systemClock;
    this.random = options.random ?? Math.random;
    this.ramp = new VolumeRamp(this.audio, this.clock);
    this.watch = newStallWatch(this.clock.now());

    const stored = parseStoredSettings(readRecord(this.storage, STORAGE_KEYS.playerPrefs));
    this.store = createStateStore<PlayerState>({
      client: null,
      localClient: null,
      queue: [],
      currentIndex: -1,
      current: null,
      isPlaying: false,
      reconnecting: false,
      currentTime: 0,
      duration: 0,
      audioRef: this.audio,
      ...stored,
      shuffleOn: false,
      autoDj: this.prefs.read().autoDj === true,
      radio: null,
      radioError: null,
    });

    this.audio.preload = 'auto';
    this.audio.volume = this.targetVolume();
    this.listen();
  }

  getState = (): PlayerState => this.store.getState();
  subscribe = (listener: Listener): (() => void) => this.store.subscribe(listener);

  // ---- clients ----

  setClient(client: PlayerClient | null): void {
    if (client === this.state.client) return;
    this.set({ client });
    this.favorites.setClient(client ?? undefined);
  }

  setLocalClient(localClient: PlayerLocalClient | null): void {
    this.set({ localClient });
  }

  // ---- queue operations ----

  playQueue(songs: readonly Song[], start = 0): void {
    if (songs.length === 0 || !this.credits.gate()) return;
    this.replaceQueue(songs, start);
  }

  addToQueue(songs: Song | readonly Song[]): void {
    const added = Array.isArray(songs) ? songs : [songs as Song];
    if (added.length === 0) return;
    const { queue, currentIndex } = this.state;
    const startsNow = queue.length === 0 && !isPaidMode(this.prefs.read());
    this.setPosition({ queue: [...queue, ...added], currentIndex: startsNow ? 0 : currentIndex });
  }

  addToQueueAndPlay(songs: readonly Song[], offset = 0): void {
    if (songs.length === 0 || !this.credits.gate()) return;
    const { queue } = this.state;
    const index = queue.length + Math.min(Math.max(0, Math.trunc(offset) || 0), songs.length - 1);
    this.reloadCount++;
    this.setPosition({ queue: [...queue, ...songs], currentIndex: index });
  }

  playNext(songs: readonly Song[]): void {
    if (songs.length === 0) return;
    this.setPosition(insertAfterCurrent(this.position, songs));
  }

  removeFromQueue(index: number): void {
    this.changeQueue(removeAt(this.position, index));
  }

  removeFromQueueMany(indices: readonly number[]): void {
    this.changeQueue(removeMany(this.position, indices));
  }

  moveQueueItem(from: number, to: number): void {
    this.setPosition(moveItem(this.position, from, to));
  }

  moveQueueGroup(indices: readonly number[], to: number): void {
    this.setPosition(moveGroup(this.position, indices, to));
  }

  playFromIndex(index: number): void {
    if (!Number.isInteger(index) || index < 0 || index >= this.state.queue.length) return;
    if (!this.credits.gate()) return;
    this.reloadCount++;
    this.setPosition({ queue: this.state.queue, currentIndex: index });
  }

  clearQueue(): void {
    this.stopOutput();
    this.set({ queue: [], currentIndex: -1, current: null, reconnecting: false });
  }

  toggleShuffle(): void {
    if (this.state.shuffleOn) {
      this.set({ shuffleOn: false });
      return;
    }
    this.store.setState({ shuffleOn: true });
    this.setPosition(shuffleQueue(this.position, this.random));
  }

  // ---- transport ----

  togglePlay(): void {
    const { radio, queue } = this.state;
    if (radio) {
      if (this.audio.paused) this.startOutput();
      else this.audio.pause();
      return;
    }
    const current = currentSong(this.position);
    if (!current && queue.length > 0) {
      this.setPosition({ queue, currentIndex: 0 });
      return;
    }
    if (current) {
      if (this.songPlaying()) {
        this.set({ reconnecting: false });
        this.cancelFades();
        this.restoreVolume();
        this.audio.pause();
      } else {
        this.resume();
      }
      return;
    }
    const pool = this.pool;
    if (this.prefs.read().autoDj === true && pool.length > 0) {
      this.setLatch();
      this.autoDjPick = true;
      this.replaceQueue([pickFromPool(pool, this.random)!], 0);
    }
  }

  next(): void {
    if (this.state.radio) this.stopRadio();
    const { queue, currentIndex } = this.state;
    const fade = fadeLengthMs(this.prefs.read());
    const current = currentSong(this.position);
    const hasFollowing = current !== undefined && currentIndex < queue.length - 1;
    const fadeFirst = fade > 0 && !isPaidMode(this.prefs.read()) && this.songPlaying();
    if (fadeFirst && (hasFollowing || this.autoDjMayContinue())) {
      if (this.fadeOutStarted) return;
      this.fadeOutStarted = true;
      this.fadeInPending = true;
      this.skipPending = true;
      this.ramp.start(0, SKIP_FADE_MS);
      this.skipTimer = this.clock.setTimeout(() => this.skipAfterFade(), SKIP_AFTER_MS);
      return;
    }
    this.cancelFades();
    this.restoreVolume();
    this.skip();
  }

  prev(): void {
    if (this.state.radio) this.stopRadio();
    this.cancelFades();
    this.restoreVolume();
    const paid = isPaidMode(this.prefs.read());
    if (!paid && this.loaded.kind === 'song' && this.audio.currentTime > RESTART_THRESHOLD_SEC) {
      this.audio.currentTime = 0;
      return;
    }
    if (!this.credits.gate()) return;
    const { queue, currentIndex } = this.state;
    if (!currentSong(this.position)) return;
    this.makeCurrent((currentIndex - 1 + queue.length) % queue.length);
  }

  seek(seconds: number): void {
    if (this.state.radio || isPaidMode(this.prefs.read()) || !Number.isFinite(seconds)) return;
    this.cancelFades();
    this.restoreVolume();
    this.audio.currentTime = Math.max(0, seconds);
    this.lastSeekAt = this.clock.now();
  }

  setVolume(volume: number): void {
    if (!Number.isFinite(volume)) return;
    const v = Math.min(1, Math.max(0, volume));
    this.set(v > 0 ? { volume: v, muted: false } : { volume: v });
    this.cancelFades();
    this.restoreVolume();
    this.scheduleSave();
  }

  toggleMute(): void {
    this.set({ muted: !this.state.muted });
    this.cancelFades();
    this.restoreVolume();
    this.scheduleSave();
  }

  cycleRepeat(): void {
    this.set({ repeat: nextRepeatMode(this.state.repeat) });
    this.scheduleSave();
  }

  /** The big start-the-music action: the queue, else an Auto DJ pick, else a random album. */
  startParty(): void {
    if (!this.credits.gate()) return;
    const { queue, currentIndex } = this.state;
    if (queue.length > 0) {
      if (currentIndex === 0) this.resume();
      else this.makeCurrent(0);
      return;
    }
    const pool = this.pool;
    if (this.prefs.read().autoDj === true && pool.length > 0) {
      this.setLatch();
      this.replaceQueue([pickFromPool(pool, this.random)!], 0);
      return;
    }
    const client = this.state.client;
    if (!client) return;
    client
      .getAlbumList('random', 1)
      .then((albums) => (albums.length > 0 ? client.getAlbum(albums[0].id) : undefined))
      .then((album) => {
        if (album && album.song.length > 0) this.replaceQueue(album.song, 0);
      })
      .catch(() => {});
  }

  // ---- radio ----

  playRadio(station: Station): void {
    this.cancelFades();
    this.restoreVolume();
    this.set({ reconnecting: false, currentTime: 0, duration: 0 });
    if (this.state.radio?.id === station.id) {
      // The same station again restarts it: cleared now, set again on the next turn.
      this.set({ radio: null });
      this.clock.setTimeout(() => this.startStation(station), 0);
      return;
    }
    this.startStation(station);
  }

  stopRadio(): void {
    this.audio.pause();
    this.clock.clearTimeout(this.radioTimer);
    this.radioRetries = 0;
    this.set({ radio: null, radioError: null, reconnecting: false, isPlaying: false, currentTime: 0, duration: 0 });
  }

  // ---- audio output ----

  /** Lets the element fetch with cross-origin access (after the sources' probe passed). */
  setAudioCors(allowed: boolean): void {
    this.corsAllowed = allowed;
    const mode = allowed || this.corsForever ? 'anonymous' : null;
    if (this.loaded.kind === 'radio' && !this.corsForever) return;
    if (this.audio.crossOrigin === mode) return;
    this.audio.crossOrigin = mode;
    if (this.loaded.kind === 'none') return;
    // A new mode applies only to a fresh fetch: set the same source again (the stream restarts).
    const source = this.audio.src;
    const wasPlaying = !this.audio.paused;
    this.audio.removeAttribute('src');
    this.audio.load();
    this.audio.src = source;
    if (wasPlaying) this.startOutput();
  }

  /**
   * The analyser behind the output for the visualizer, or null when there is none: the element
   * is only routed through Web Audio when everything it plays can be fetched CORS-clean.
   */
  async analyser(): Promise<AnalyserNode | null> {
    if (!this.tap) return null;
    if (!this.tap.tapped) {
      const corsClean = this.audio.crossOrigin === 'anonymous' || this.loaded.kind === 'none';
      if (!this.corsAllowed || !this.radioViaRelay || !corsClean) return null;
      this.corsForever = true;
    }
    return this.tap.tap();
  }

  // ---- internals: state ----

  private get state(): PlayerState {
    return this.store.getState();
  }

  private get position(): QueuePosition {
    return { queue: this.state.queue, currentIndex: this.state.currentIndex };
  }

  /** Applies a patch, then loads the current song when its id, the reload count or a client changed. */
  private set(patch: Partial<PlayerState>): void {
    this.store.setState(patch);
    this.afterChange();
  }

  private setPosition({ queue, currentIndex }: QueuePosition): void {
    const current = currentIndex >= 0 && currentIndex < queue.length ? queue[currentIndex] : null;
    this.set({ queue, currentIndex, current });
  }

  /** Like setPosition, but stops the output when the change left no song current. */
  private changeQueue(position: QueuePosition): void {
    if (position.currentIndex === -1 && this.state.currentIndex !== -1) this.stopOutput();
    this.setPosition(position);
  }

  private replaceQueue(songs: readonly Song[], start: number): void {
    this.reloadCount++;
    this.setPosition({ queue: [...songs], currentIndex: Math.min(Math.max(0, Math.trunc(start) || 0), songs.length - 1) });
  }

  /** Makes an entry current; the same song as before is reloaded from the start. */
  private makeCurrent(index: number): void {
    if (this.state.queue[index]?.id === this.state.current?.id) this.reloadCount++;
    this.setPosition({ queue: this.state.queue, currentIndex: index });
  }

  private setLatch(): void {
    if (this.state.autoDj) return;
    this.set({ autoDj: true });
    this.scheduleSave();
  }

  private afterChange(): void {
    const { current, client, localClient } = this.state;
    const id = current?.id;
    const last = this.loadedFor;
    if (id !== last.id || this.reloadCount !== last.reload || client !== last.client || localClient !== last.localClient) {
      this.loadedFor = { id, reload: this.reloadCount, client, localClient };
      this.load();
    }
    // The watchdog follows what plays now (loading may have ended radio mode).
    const radio = this.state.radio;
    const key = radio ? `radio:${radio.id}` : this.state.current?.id;
    if (key !== this.watchKey) this.armWatchdog(key);
  }

  private scheduleSave(): void {
    this.clock.clearTimeout(this.saveTimer);
    this.saveTimer = this.clock.setTimeout(() => {
      const { volume, muted, repeat } = this.state;
      writeJson(this.storage, STORAGE_KEYS.playerPrefs, { volume, muted, repeat });
    }, SAVE_DELAY_MS);
  }

  /** The element is playing the current song (its events reach the state a moment later). */
  private songPlaying(): boolean {
    return this.loaded.kind === 'song' && this.loaded.id === this.state.current?.id && !this.audio.paused;
  }

  private get pool(): readonly Song[] {
    return this.favorites.getState().favoriteSongs;
  }

  private autoDjMayContinue(): boolean {
    return autoDjMayContinue(this.state.autoDj, this.prefs.read(), this.pool);
  }

  // ---- internals: loading ----

  private load(): void {
    const song = this.state.current;
    if (!song) return;
    if (this.state.radio) this.stopRadio();
    const { client, localClient } = this.state;
    const local = song.source === 'local';
    if (local ? !localClient : !client) return;

    this.charge(song);
    const token = ++this.loadToken;
    this.audio.pause();
    this.store.setState({ currentTime: 0, duration: 0 });
    if (!this.fadeInPending) {
      this.cancelFades();
      this.restoreVolume();
    }
    if (local) {
      localClient!.getStreamUrlAsync(song.localId || song.id).then(
        (url) => token === this.loadToken && this.startSong(song, url, token),
        () => token === this.loadToken && this.startFailed(),
      );
    } else {
      const flac = song.albumId !== undefined && this.flacAlbums.has(song.albumId);
      this.startSong(song, client!.getStreamUrl(song.id, flac), token);
    }
  }

  private charge(song: Song): void {
    const prefs = this.prefs.read();
    const wasPick = this.autoDjPick;
    this.autoDjPick = false;
    if (!isPaidMode(prefs) || song.id === this.lastChargedId) return;
    const charge = songCharge(this.songCounter, wasPick, prefs.creditSongsPerCredit);
    this.songCounter = charge.counter;
    if (charge.spend) this.credits.spend(1);
    this.credits.recordSong();
    this.lastChargedId = song.id;
  }

  private startSong(song: Song, url: string, token: number): void {
    if (!url) {
      this.startFailed();
      return;
    }
    this.audio.crossOrigin = this.corsAllowed || this.corsForever ? 'anonymous' : null;
    this.audio.src = url;
    this.loaded = { kind: 'song', id: song.id };
    this.startOutput(token);
  }

  /** Starts the element; a pending fade-in ramps up once sound starts. */
  private startOutput(token = this.loadToken): void {
    this.audio.play().then(
      () => {
        if (token !== this.loadToken || !this.fadeInPending) return;
        this.fadeOutStarted = false;
        this.fadeInPending = false;
        this.skipPending = false;
        this.ramp.start(this.targetVolume(), fadeLengthMs(this.prefs.read()) || START_FADE_MS);
      },
      () => {
        if (token === this.loadToken) this.startFailed();
      },
    );
  }

  private startFailed(): void {
    this.fadeInPending = false;
    this.store.setState({ isPlaying: false });
  }

  /** Resumes the current song, reloading it when the element holds something else. */
  private resume(): void {
    const current = this.state.current;
    if (!current) return;
    if (this.loaded.kind === 'song' && this.loaded.id === current.id) {
      this.startOutput();
    } else {
      this.reloadCount++;
      this.afterChange();
    }
  }

  /** Stops playback and empties the element. */
  private stopOutput(): void {
    this.loadToken++;
    this.cancelFades();
    this.audio.pause();
    this.audio.removeAttribute('src');
    this.audio.load();
    this.loaded = { kind: 'none' };
    this.store.setState({ isPlaying: false, currentTime: 0, duration: 0 });
  }

  // ---- internals: advancing ----

  /** After an ended or failed song. */
  private advance(): void {
    const { queue, currentIndex } = this.state;
    if (currentIndex >= queue.length - 1) {
      if (this.autoDjMayContinue()) {
        this.playAutoDjPick([this.pickAutoDj()], 0);
      } else {
        this.cancelFades();
        this.audio.pause();
        this.store.setState({ isPlaying: false });
      }
      return;
    }
    if (!this.credits.gate()) return;
    this.setPosition(removeAt(this.position, currentIndex));
  }

  private skip(): void {
    if (!this.credits.gate()) return;
    this.set({ reconnecting: false });
    const { queue, currentIndex } = this.state;
    if (!currentSong(this.position)) return;
    if (currentIndex < queue.length - 1) {
      this.setPosition(removeAt(this.position, currentIndex));
      return;
    }
    if (!this.autoDjMayContinue()) return;
    const pick = this.pickAutoDj();
    this.playAutoDjPick([...queue.slice(0, currentIndex), pick], currentIndex);
  }

  private skipAfterFade(): void {
    if (!this.skipPending) return;
    this.skipPending = false;
    const token = this.loadToken;
    this.skip();
    // Nothing followed after all: bring the sound back.
    if (token === this.loadToken) {
      this.cancelFades();
      this.restoreVolume();
    }
  }

  private pickAutoDj(): Song {
    return pickAutoDj(this.pool, this.state.queue, this.random)!;
  }

  private playAutoDjPick(queue: readonly Song[], index: number): void {
    this.autoDjPick = true;
    this.reloadCount++;
    this.setPosition({ queue, currentIndex: index });
  }

  // ---- internals: fades and volume ----

  private targetVolume(): number {
    return this.state.muted ? 0 : this.state.volume;
  }

  private restoreVolume(): void {
    this.audio.volume = this.targetVolume();
  }

  private cancelFades(): void {
    this.ramp.cancel();
    this.clock.clearTimeout(this.skipTimer);
    this.fadeOutStarted = false;
    this.fadeInPending = false;
    this.skipPending = false;
  }

  /** Near the end of a song, fade it out so the next one can fade in. */
  private checkEndFade(): void {
    const fade = fadeLengthMs(this.prefs.read());
    const { duration, currentTime, paused } = this.audio;
    if (fade <= 0 || this.state.radio || this.state.repeat === 'one' || this.fadeOutStarted || paused) return;
    if (!Number.isFinite(duration) || duration <= 0) return;
    const left = duration - currentTime;
    if (left <= END_FADE_MIN_LEFT_SEC || left * 1000 > fade) return;
    this.fadeOutStarted = true;
    this.ramp.start(0, Math.max(END_FADE_MIN_MS, left * 1000));
  }

  // ---- internals: element events ----

  private listen(): void {
    const on = (type: string, handler: () => void) => this.audio.addEventListener(type, handler);
    on('play', () => this.store.setState({ isPlaying: true }));
    on('playing', () => this.onPlaying());
    on('pause', () => this.store.setState({ isPlaying: false }));
    on('timeupdate', () => {
      if (this.loaded.kind === 'none') return;
      this.store.setState({ currentTime: this.audio.currentTime });
      if (this.loaded.kind === 'song') this.checkEndFade();
    });
    const onDuration = () => {
      const duration = this.audio.duration;
      if (this.loaded.kind !== 'none') this.store.setState({ duration: Number.isFinite(duration) ? duration : 0 });
    };
    on('durationchange', onDuration);
    on('loadedmetadata', onDuration);
    on('ended', () => this.onEnded());
    on('error', () => this.onError());
  }

  private onPlaying(): void {
    this.store.setState({ isPlaying: true });
    if (this.loaded.kind === 'radio') {
      this.radioRetries = 0;
      this.set({ radioError: null });
      return;
    }
    const song = this.state.current;
    if (this.loaded.kind !== 'song' || !song || song.id !== this.loaded.id || song.id === this.lastRecordedId) return;
    this.lastRecordedId = song.id;
    this.history.recordPlay(song);
    if (song.source !== 'local') this.state.client?.scrobble(song.id, true).catch(() => {});
  }

  private onEnded(): void {
    this.store.setState({ isPlaying: false });
    if (this.loaded.kind === 'radio') {
      this.openStation();
      return;
    }
    if (this.loaded.kind !== 'song') return;
    const { repeat, queue, currentIndex } = this.state;
    if (repeat === 'one') {
      this.audio.currentTime = 0;
      this.startOutput();
      return;
    }
    if (this.fadeOutStarted) this.fadeInPending = true;
    if (repeat === 'all') {
      if (queue.length <= 1) {
        this.cancelFades();
        this.restoreVolume();
        this.audio.currentTime = 0;
        this.startOutput();
      } else {
        this.makeCurrent(currentIndex + 1 < queue.length ? currentIndex + 1 : 0);
      }
      return;
    }
    this.advance();
  }

  private onError(): void {
    const code = this.audio.error?.code;
    if (this.loaded.kind === 'radio') {
      this.onStationError(code);
      return;
    }
    const song = this.state.current;
    if (this.loaded.kind !== 'song' || !song || song.id !== this.loaded.id) return;
    const albumId = song.albumId;
    if (song.source !== 'local' && albumId && code === MEDIA_ERR_SRC_NOT_SUPPORTED && !this.flacAlbums.has(albumId)) {
      this.flacAlbums.add(albumId);
      this.reloadCount++;
      this.afterChange();
      return;
    }
    this.advance();
  }

  // ---- internals: radio ----

  private startStation(station: Station): void {
    this.clock.clearTimeout(this.radioTimer);
    this.radioRetries = 0;
    this.set({ radio: station, radioError: null });
    this.openStation();
  }

  /** (Re)connects to the current station with a fresh stream address. */
  private openStation(): void {
    const station = this.state.radio;
    if (!station) return;
    this.loadToken++;
    this.cancelFades();
    // Stations are fetched without cross-origin mode, unless the element is tapped: then only
    // the local relay's CORS-clean stream may play, or the station would sound silent.
    this.audio.crossOrigin = this.corsForever ? 'anonymous' : null;
    this.audio.src = this.radioStreamUrl(station.url);
    this.loaded = { kind: 'radio' };
    this.audio.load();
    this.audio.play().catch(() => {});
  }

  private onStationError(code: number | undefined): void {
    if (code !== MEDIA_ERR_SRC_NOT_SUPPORTED && this.radioRetries < RADIO_RETRIES) {
      this.radioRetries++;
      this.set({ reconnecting: true });
      this.clock.clearTimeout(this.radioTimer);
      this.radioTimer = this.clock.setTimeout(() => this.openStation(), RADIO_RETRY_STEP_MS * this.radioRetries);
      return;
    }
    this.radioRetries = 0;
    this.set({
      reconnecting: false,
      isPlaying: false,
      radioError: code === MEDIA_ERR_SRC_NOT_SUPPORTED ? RADIO_UNSUPPORTED : RADIO_UNREACHABLE,
    });
  }

  // ---- internals: stall watchdog ----

  private armWatchdog(key: string | undefined): void {
    this.watchKey = key;
    this.clock.clearInterval(this.watchTimer);
    this.watchTimer = undefined;
    this.watch = newStallWatch(this.clock.now());
    if (key !== undefined) this.watchTimer = this.clock.setInterval(() => this.checkWatchdog(), STALL_CHECK_MS);
  }

  private checkWatchdog(): void {
    const { watch, action } = checkStall(this.watch, {
      paused: this.audio.paused,
      ended: this.audio.ended,
      position: this.audio.currentTime,
      duration: this.audio.duration,
      lastSeekAt: this.lastSeekAt,
      now: this.clock.now(),
    });
    this.watch = watch;
    if (action === 'progress') {
      if (this.state.reconnecting) this.set({ reconnecting: false });
    } else if (action === 'reopen') {
      this.set({ reconnecting: true });
      if (this.state.radio) {
        this.openStation();
      } else {
        this.reloadCount++;
        this.afterChange();
      }
    } else if (action === 'give-up') {
      this.audio.pause();
      this.set({ reconnecting: false, isPlaying: false });
    }
  }
}
