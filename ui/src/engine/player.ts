// The player: the one owner of playback in the kiosk. It holds the play queue and the current
// song, drives the single audio output element (volume, mute, fades between songs), repeats and
// shuffles, continues with Auto DJ picks from the starred songs, plays internet radio, re-opens
// stalled streams and charges credits in paid coin-op mode. Screens, the guest queue link and the
// radio screen act only through its operations and read its state through `subscribe`.

import { autoDjMayContinue, pickAutoDj, pickFromPool } from './auto-dj';
import type { AudioTap } from './audio-graph';
import { Timeout, systemClock, type Clock } from './clock';
import { isPaidMode } from './credits';
import { loudnessModeOf, playsAlbumInOrder, songGain } from './loudness';
import { VolumeRamp, fadeLengthMs } from './crossfade';
import { NOTHING_CHARGED, chargeOnSound, startNeedsCredit, type ChargeState, type SongStart } from './player-charge';
import { fadeStep, type FadeEvent, type FadePhase } from './player-fades';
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
import type { PlaybackSession } from './playback-session';
import {
  NO_FAILURES,
  personChose,
  queueRanOut,
  retryDelayMs,
  songFailed,
  songSounded,
  type FailureStreak,
} from './source-outage';
import { StallWatchdog, type StallAction } from './stall-watchdog';
import { FRESH_STATION, stationSounding, stationTrouble, type StationRetry, type StationTrouble } from './station-retry';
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
  /** Songs failed in a row: the music source is down, playback holds and the current song is retried. */
  sourceUnreachable: boolean;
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
  /** Closing time has passed: a song that ends is followed by nothing (default: never closed). */
  closed?: () => boolean;
}

export { RADIO_UNREACHABLE, RADIO_UNSUPPORTED, STATION_UNAVAILABLE } from './station-retry';

const DEFAULT_VOLUME = 0.25;
const SAVE_DELAY_MS = 400;
const SKIP_FADE_MS = 350;
const SKIP_AFTER_MS = 380;
const START_FADE_MS = 300;
const END_FADE_MIN_MS = 150;
const END_FADE_MIN_LEFT_SEC = 0.4;
const RESTART_THRESHOLD_SEC = 3;
const MEDIA_ERR_SRC_NOT_SUPPORTED = 4;
/** Failed loads of a resumed song tried again (after 2, 4 and 8 s) before it counts as failed. */
export const RESUMED_SONG_RETRIES = 3;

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
  private readonly closed: () => boolean;
  private readonly ramp: VolumeRamp;
  private readonly watchdog: StallWatchdog;

  // Loading: the reload counter (see reload()), what the last load was made for, and the load
  // that may still set the source.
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

  // Song starts: the next load is a free Auto DJ pick; the start in the element; charges; plays.
  private autoDjPick = false;
  private loadedStart: SongStart | undefined;
  private charges: ChargeState = NOTHING_CHARGED;
  private lastRecordedId: string | undefined;

  // A resumed session: the position its song goes to once loaded, and a song that loads paused.
  private resumeAt: { id: string; seconds: number } | undefined;
  private loadPausedId: string | undefined;
  // The resumed song until its stream opens: a failed load is tried again (its source may still be
  // starting) rather than skipped, `left` more times, paused again if it was resumed paused.
  private resumeRetry: { id: string; left: number; paused: boolean } | undefined;

  // The machines: fades and the pending skip, failed songs, station re-connects.
  private fadePhase: FadePhase = 'steady';
  private readonly skipTimer: Timeout;
  private streak: FailureStreak = NO_FAILURES;
  private readonly retryTimer: Timeout;
  private retrying = false;
  private station: StationRetry = FRESH_STATION;
  private readonly radioTimer: Timeout;
  private lastSeekAt = Number.NEGATIVE_INFINITY;

  // Cross-origin mode: allowed by the probe, and forced for good once the element is tapped.
  private corsAllowed = false;
  private corsForever = false;

  private readonly saveTimer: Timeout;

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
    this.closed = options.closed ?? (() => false);
    this.ramp = new VolumeRamp(this.audio, this.clock);
    this.skipTimer = new Timeout(this.clock);
    this.retryTimer = new Timeout(this.clock);
    this.radioTimer = new Timeout(this.clock);
    this.saveTimer = new Timeout(this.clock);
    this.watchdog = new StallWatchdog(
      this.clock,
      () => ({
        paused: this.audio.paused,
        ended: this.audio.ended,
        position: this.audio.currentTime,
        duration: this.audio.duration,
        lastSeekAt: this.lastSeekAt,
      }),
      (action) => this.onStallAction(action),
    );

    const stored = parseStoredSettings(readRecord(this.storage, STORAGE_KEYS.playerPrefs));
    this.store = createStateStore<PlayerState>({
      client: null,
      localClient: null,
      queue: [],
      currentIndex: -1,
      current: null,
      isPlaying: false,
      reconnecting: false,
      sourceUnreachable: false,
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

  /** A fade is under way: a volume ramp runs, or the song fades out toward its end or a skip. */
  get fading(): boolean {
    return this.ramp.running || this.fadePhase === 'ending' || this.fadePhase === 'skipping';
  }

  // ---- clients ----

  setClient(client: PlayerClient | null): void {
    if (client === this.state.client) return;
    this.commit({ client });
    this.favorites.setClient(client ?? undefined);
  }

  setLocalClient(localClient: PlayerLocalClient | null): void {
    this.commit({ localClient });
  }

  // ---- queue operations ----

  playQueue(songs: readonly Song[], start = 0): void {
    if (songs.length === 0 || !this.credits.gate()) return;
    this.personChose();
    this.replaceQueue(songs, start);
  }

  addToQueue(songs: Song | readonly Song[]): void {
    const added = Array.isArray(songs) ? songs : [songs as Song];
    if (added.length === 0) return;
    const { queue, currentIndex } = this.state;
    const startsNow = queue.length === 0 && !isPaidMode(this.prefs.read());
    this.commitPosition({ queue: [...queue, ...added], currentIndex: startsNow ? 0 : currentIndex });
  }

  addToQueueAndPlay(songs: readonly Song[], offset = 0): void {
    if (songs.length === 0 || !this.credits.gate()) return;
    this.personChose();
    const { queue } = this.state;
    const index = queue.length + Math.min(Math.max(0, Math.trunc(offset) || 0), songs.length - 1);
    this.commitPosition({ queue: [...queue, ...songs], currentIndex: index }, { reload: true });
  }

  playNext(songs: readonly Song[]): void {
    if (songs.length === 0) return;
    this.commitPosition(insertAfterCurrent(this.position, songs));
  }

  /**
   * Removes one entry. With `expectedId`, only when the entry there still has that id (a guest's
   * view of the queue may be a moment old); returns whether it removed.
   */
  removeFromQueue(index: number, expectedId?: string): boolean {
    if (expectedId !== undefined && this.state.queue[index]?.id !== expectedId) return false;
    const before = this.state.queue.length;
    this.changeQueue(removeAt(this.position, index));
    return this.state.queue.length < before;
  }

  removeFromQueueMany(indices: readonly number[]): void {
    this.changeQueue(removeMany(this.position, indices));
  }

  moveQueueItem(from: number, to: number): void {
    this.commitPosition(moveItem(this.position, from, to));
  }

  moveQueueGroup(indices: readonly number[], to: number): void {
    this.commitPosition(moveGroup(this.position, indices, to));
  }

  playFromIndex(index: number): void {
    if (!Number.isInteger(index) || index < 0 || index >= this.state.queue.length) return;
    if (!this.credits.gate()) return;
    this.personChose();
    this.commitPosition({ queue: this.state.queue, currentIndex: index }, { reload: true });
  }

  /** Empties the queue. A station that plays keeps playing: the queue is parked behind it. */
  clearQueue(): void {
    this.leaveHold();
    if (this.state.radio) {
      this.commit({ queue: [], currentIndex: -1, current: null });
      return;
    }
    this.stopOutput();
    this.commit({ queue: [], currentIndex: -1, current: null, reconnecting: false });
  }

  toggleShuffle(): void {
    if (this.state.shuffleOn) {
      this.commit({ shuffleOn: false });
      return;
    }
    this.store.setState({ shuffleOn: true });
    this.commitPosition(shuffleQueue(this.position, this.random));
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
      if (!this.credits.gate()) return;
      this.personChose();
      this.commitPosition({ queue, currentIndex: 0 });
      return;
    }
    if (current) {
      if (this.songPlaying()) {
        this.report({ reconnecting: false });
        this.fade('settle');
        this.audio.pause();
      } else {
        this.personChose();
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
    this.personChose();
    const { queue, currentIndex } = this.state;
    const current = currentSong(this.position);
    const hasFollowing = current !== undefined && currentIndex < queue.length - 1;
    const prefs = this.prefs.read();
    const fadeFirst = fadeLengthMs(prefs) > 0 && !isPaidMode(prefs) && this.songPlaying();
    if (fadeFirst && (hasFollowing || this.autoDjMayContinue())) {
      this.fade('next');
      return;
    }
    this.fade('settle');
    this.skip();
  }

  prev(): void {
    if (this.state.radio) this.stopRadio();
    this.fade('settle');
    const paid = isPaidMode(this.prefs.read());
    if (!paid && this.loaded.kind === 'song' && this.audio.currentTime > RESTART_THRESHOLD_SEC) {
      this.audio.currentTime = 0;
      return;
    }
    if (!this.credits.gate()) return;
    const { queue, currentIndex } = this.state;
    if (!currentSong(this.position)) return;
    this.personChose();
    this.makeCurrent((currentIndex - 1 + queue.length) % queue.length);
  }

  seek(seconds: number): void {
    if (this.state.radio || isPaidMode(this.prefs.read()) || !Number.isFinite(seconds)) return;
    this.fade('settle');
    this.audio.currentTime = Math.max(0, seconds);
    this.lastSeekAt = this.clock.now();
  }

  setVolume(volume: number): void {
    if (!Number.isFinite(volume)) return;
    const v = Math.min(1, Math.max(0, volume));
    this.commit(v > 0 ? { volume: v, muted: false } : { volume: v });
    this.fade('settle');
    this.scheduleSave();
  }

  toggleMute(): void {
    this.commit({ muted: !this.state.muted });
    this.fade('settle');
    this.scheduleSave();
  }

  cycleRepeat(): void {
    this.commit({ repeat: nextRepeatMode(this.state.repeat) });
    this.scheduleSave();
  }

  /** The big start-the-music action: the queue, else an Auto DJ pick, else a random album. */
  startParty(): void {
    if (!this.credits.gate()) return;
    this.personChose();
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
        if (album && album.song.length > 0) this.playPartyAlbum(album.song);
      })
      .catch(() => {});
  }

  // ---- the session kept across a crash ----

  /** The queue, the current song and its position, playing or not, the latch and the charge. */
  session(): PlaybackSession {
    const { queue, currentIndex, current, currentTime, isPlaying, radio, autoDj } = this.state;
    const resuming = this.resumeAt !== undefined && this.resumeAt.id === current?.id;
    return {
      queue,
      currentIndex,
      position: resuming ? this.resumeAt!.seconds : currentTime,
      playing: !radio && (isPlaying || (resuming && this.loadPausedId !== current?.id)),
      autoDj,
      charged: current !== null && this.charges.lastChargedId === current.id,
      chargeCounter: this.charges.counter,
    };
  }

  /** Takes up a saved session: its song loads at its position, playing only if it played. */
  resumeSession(session: PlaybackSession): void {
    const current = session.queue[session.currentIndex];
    this.charges = { lastChargedId: session.charged ? current?.id : undefined, counter: session.chargeCounter };
    if (current) {
      this.resumeAt = { id: current.id, seconds: session.position };
      this.loadPausedId = session.playing ? undefined : current.id;
      this.resumeRetry = { id: current.id, left: RESUMED_SONG_RETRIES, paused: !session.playing };
      // Its play was recorded before the stop.
      if (session.position > 0) this.lastRecordedId = current.id;
    }
    this.store.setState({ autoDj: session.autoDj });
    this.commitPosition({ queue: session.queue, currentIndex: session.currentIndex }, { reload: true });
  }

  // ---- radio ----

  playRadio(station: Station): void {
    this.fade('settle');
    this.commit({ reconnecting: false, currentTime: 0, duration: 0 });
    if (this.state.radio?.id === station.id) {
      // The same station again restarts it: cleared now, set again on the next turn.
      this.commit({ radio: null });
      this.clock.setTimeout(() => this.startStation(station), 0);
      return;
    }
    this.startStation(station);
  }

  stopRadio(): void {
    this.audio.pause();
    this.radioTimer.cancel();
    this.station = FRESH_STATION;
    this.commit({ radio: null, radioError: null, reconnecting: false, isPlaying: false, currentTime: 0, duration: 0 });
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
    this.keepPlace();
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

  /** Reports what the element did (progress, play and pause): the state changes, nothing loads. */
  private report(patch: Partial<PlayerState>): void {
    this.store.setState(patch);
  }

  /** Commits a change, then loads the current song when it, the reload count or a client changed. */
  private commit(patch: Partial<PlayerState>): void {
    this.store.setState(patch);
    this.loadIfChanged();
  }

  /** Commits a queue position; with `reload`, the current song loads again even when it stayed. */
  private commitPosition({ queue, currentIndex }: QueuePosition, { reload = false } = {}): void {
    if (reload) this.reloadCount++;
    const current = currentIndex >= 0 && currentIndex < queue.length ? queue[currentIndex] : null;
    this.commit({ queue, currentIndex, current });
  }

  /**
   * The loaded song is to go on where it is once its source is set again: its position is taken
   * up as a resumed one (kept when a resumed song has not got to its position yet).
   */
  private keepPlace(): void {
    if (this.loaded.kind === 'song' && !this.resumeAt && this.audio.currentTime > 0) {
      this.resumeAt = { id: this.loaded.id, seconds: this.audio.currentTime };
    }
  }

  /** Loads the current song again from the start, even when it is the song already loaded. */
  private reload(): void {
    this.reloadCount++;
    this.loadIfChanged();
  }

  /** Like commitPosition, but stops the output when the change left no song current. */
  private changeQueue(position: QueuePosition): void {
    if (position.currentIndex === -1 && this.state.currentIndex !== -1) this.stopOutput();
    this.commitPosition(position);
  }

  private replaceQueue(songs: readonly Song[], start: number): void {
    const index = Math.min(Math.max(0, Math.trunc(start) || 0), songs.length - 1);
    this.commitPosition({ queue: [...songs], currentIndex: index }, { reload: true });
  }

  /** Makes an entry current; the same song as before is reloaded from the start. */
  private makeCurrent(index: number): void {
    const same = this.state.queue[index]?.id === this.state.current?.id;
    this.commitPosition({ queue: this.state.queue, currentIndex: index }, { reload: same });
  }

  /** The random album of "start the party": it replaces an empty queue, else it follows what came meanwhile. */
  private playPartyAlbum(songs: readonly Song[]): void {
    const { queue, currentIndex } = this.state;
    if (queue.length === 0) {
      this.replaceQueue(songs, 0);
      return;
    }
    this.commitPosition({ queue: [...queue, ...songs], currentIndex: currentIndex >= 0 ? currentIndex : 0 });
  }

  private setLatch(): void {
    if (this.state.autoDj) return;
    this.commit({ autoDj: true });
    this.scheduleSave();
  }

  private loadIfChanged(): void {
    const { current, client, localClient } = this.state;
    const id = current?.id;
    const last = this.loadedFor;
    if (id !== last.id || this.reloadCount !== last.reload || client !== last.client || localClient !== last.localClient) {
      this.loadedFor = { id, reload: this.reloadCount, client, localClient };
      this.load();
    }
    // The watchdog follows what plays now (loading may have ended radio mode).
    const radio = this.state.radio;
    this.watchdog.follow(radio ? `radio:${radio.id}` : this.state.current?.id);
  }

  private scheduleSave(): void {
    this.saveTimer.start(SAVE_DELAY_MS, () => {
      const { volume, muted, repeat } = this.state;
      writeJson(this.storage, STORAGE_KEYS.playerPrefs, { volume, muted, repeat });
    });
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
    if (this.resumeAt && this.resumeAt.id !== song?.id) this.resumeAt = undefined;
    if (this.resumeRetry && this.resumeRetry.id !== song?.id) this.resumeRetry = undefined;
    if (!song) return;
    if (this.state.radio) this.stopRadio();
    const { client, localClient } = this.state;
    const local = song.source === 'local';
    if (local ? !localClient : !client) return;
    // While the source is unreachable only the retry timer loads.
    if (this.streak.holding && !this.retrying) return;

    // A reload of the same start (a retry, a re-open) stays what it was: a free pick stays free.
    const again = this.loadedStart?.id === song.id && this.loadedStart.autoDjPick;
    const start: SongStart = { id: song.id, autoDjPick: this.autoDjPick || again };
    this.autoDjPick = false;
    if (startNeedsCredit(this.charges, start, this.prefs.read()) && !this.credits.gate()) {
      this.stopOutput();
      return;
    }
    const token = ++this.loadToken;
    this.loadedStart = start;
    this.audio.pause();
    this.report({ currentTime: 0, duration: 0 });
    this.fade('new-song');
    this.applyLoudness();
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

  private startSong(song: Song, url: string, token: number): void {
    if (!url) {
      this.startFailed();
      return;
    }
    this.audio.crossOrigin = this.corsAllowed || this.corsForever ? 'anonymous' : null;
    this.audio.src = url;
    this.loaded = { kind: 'song', id: song.id };
    if (this.loadPausedId === song.id) {
      this.loadPausedId = undefined;
      return;
    }
    this.startOutput(token);
  }

  /** Starts the element; a pending fade-in ramps up once it sounds. */
  private startOutput(token = this.loadToken): void {
    this.audio.play().catch(() => {
      if (token === this.loadToken) this.startFailed();
    });
  }

  private startFailed(): void {
    this.fade('settle');
    this.report({ isPlaying: false });
  }

  /** Resumes the current song, reloading it when the element holds something else. */
  private resume(): void {
    if (!this.state.current) return;
    if (this.songLoaded()) this.startOutput();
    else this.reload();
  }

  private songLoaded(): boolean {
    return this.loaded.kind === 'song' && this.loaded.id === this.state.current?.id;
  }

  /** Stops playback and empties the element. */
  private stopOutput(): void {
    this.loadToken++;
    this.fade('settle');
    this.audio.pause();
    this.audio.removeAttribute('src');
    this.audio.load();
    this.loaded = { kind: 'none' };
    this.report({ isPlaying: false, currentTime: 0, duration: 0 });
  }

  // ---- internals: advancing ----

  /** After an ended or failed song. */
  private advance(): void {
    const { queue, currentIndex } = this.state;
    const closed = this.closed();
    if (closed && currentIndex < queue.length - 1) {
      this.holdNextForOpening();
      return;
    }
    if (currentIndex >= queue.length - 1) {
      if (!closed && this.autoDjMayContinue()) {
        this.handOffToAutoDj();
        return;
      }
    } else if (this.credits.gate()) {
      this.commitPosition(removeAt(this.position, currentIndex));
      return;
    }
    this.fade('settle');
    this.audio.pause();
    this.report({ isPlaying: false });
    const { streak, restore } = queueRanOut(this.streak);
    this.streak = streak;
    this.putBack(restore);
  }

  /** Closed: the next song becomes current, loaded but waiting for the operator to open again. */
  private holdNextForOpening(): void {
    const { queue, currentIndex } = this.state;
    this.fade('settle');
    this.audio.pause();
    this.report({ isPlaying: false });
    this.loadPausedId = queue[currentIndex + 1].id;
    this.commitPosition(removeAt(this.position, currentIndex));
  }

  private skip(): void {
    if (!this.credits.gate()) return;
    this.commit({ reconnecting: false });
    const { queue, currentIndex } = this.state;
    if (!currentSong(this.position)) return;
    if (currentIndex < queue.length - 1) {
      this.commitPosition(removeAt(this.position, currentIndex));
      return;
    }
    if (this.autoDjMayContinue()) this.handOffToAutoDj();
  }

  /** The skip after the skip fade; when nothing followed after all, the sound comes back. */
  private skipNow(): void {
    const token = this.loadToken;
    this.skip();
    if (token === this.loadToken) this.fade('settle');
  }

  /**
   * The queue ran out: the current (last) song makes way for an Auto DJ pick at its index. The
   * entries before it stay, whatever they are.
   */
  private handOffToAutoDj(): void {
    const { queue, currentIndex } = this.state;
    const pick = pickAutoDj(this.pool, queue, this.random)!;
    this.autoDjPick = true;
    this.commitPosition({ queue: [...queue.slice(0, currentIndex), pick], currentIndex }, { reload: true });
  }

  // ---- internals: failed songs ----

  /** A person chose what to play: a hold ends, and the choice is tried at once. */
  private personChose(): void {
    if (!this.streak.holding) return;
    this.streak = personChose(this.streak);
    this.retryTimer.cancel();
    this.report({ sourceUnreachable: false });
  }

  private leaveHold(): void {
    this.streak = NO_FAILURES;
    this.retryTimer.cancel();
    this.report({ sourceUnreachable: false });
  }

  private songFailed(song: Song): void {
    const { streak, action } = songFailed(this.streak, song);
    this.streak = streak;
    if (action.kind === 'skip') {
      this.advance();
      return;
    }
    if (action.kind === 'hold') {
      this.fade('settle');
      this.audio.pause();
      // The songs skipped in this streak failed with the source, not on their own: they come back.
      this.putBack(action.restore);
      this.report({ isPlaying: false, reconnecting: false, sourceUnreachable: true });
    }
    this.retryTimer.start(action.retryInMs, () => this.retryCurrent());
  }

  /** Puts songs skipped for failures back after the current one, unless they are still queued. */
  private putBack(songs: readonly Song[]): void {
    const missing = songs.filter((skipped) => !this.state.queue.includes(skipped));
    if (missing.length > 0) this.commitPosition(insertAfterCurrent(this.position, missing));
  }

  private retryCurrent(): void {
    if (!this.state.current) {
      this.leaveHold();
      return;
    }
    this.retrying = true;
    try {
      this.reload();
    } finally {
      this.retrying = false;
    }
  }

  // ---- internals: fades and volume ----

  private targetVolume(): number {
    return this.state.muted ? 0 : this.state.volume;
  }

  /** Steps the fade machine and carries out what it asks; `rampMs` is the length of an end fade. */
  private fade(event: FadeEvent, rampMs = 0): void {
    const { phase, effect } = fadeStep(this.fadePhase, event);
    if (this.fadePhase === 'skipping' && phase !== 'skipping') this.skipTimer.cancel();
    this.fadePhase = phase;
    switch (effect) {
      case 'fade-out':
        this.ramp.start(0, rampMs);
        return;
      case 'skip-fade':
        this.ramp.start(0, SKIP_FADE_MS);
        this.skipTimer.start(SKIP_AFTER_MS, () => this.fade('skip-due'));
        return;
      case 'skip':
        this.skipNow();
        return;
      case 'fade-in':
        this.ramp.start(this.targetVolume(), fadeLengthMs(this.prefs.read()) || START_FADE_MS);
        return;
      case 'restore':
        this.ramp.cancel();
        this.audio.volume = this.targetVolume();
        return;
    }
  }

  /** Near the end of a song, fade it out so the next one can fade in. */
  private checkEndFade(): void {
    const fade = fadeLengthMs(this.prefs.read());
    const { duration, currentTime, paused } = this.audio;
    if (fade <= 0 || this.state.radio || this.state.repeat === 'one' || paused) return;
    if (!Number.isFinite(duration) || duration <= 0) return;
    const left = duration - currentTime;
    if (left <= END_FADE_MIN_LEFT_SEC || left * 1000 > fade) return;
    this.fade('near-end', Math.max(END_FADE_MIN_MS, left * 1000));
  }

  /**
   * Sets the gain stage for the current song. With a correction to make, the element is routed
   * through the graph when it can be (see analyser()); with the mode off nothing is tapped.
   */
  private applyLoudness(): void {
    if (!this.tap) return;
    const prefs = this.prefs.read();
    const mode = loudnessModeOf(prefs);
    const { queue, currentIndex, current } = this.state;
    const factor = songGain(current ?? undefined, mode, prefs.loudnessPreampDb, playsAlbumInOrder(queue, currentIndex));
    this.tap.setGain(factor);
    if (factor !== 1 && !this.tap.tapped) void this.analyser();
  }

  // ---- internals: element events ----

  private listen(): void {
    const on = (type: string, handler: () => void) => this.audio.addEventListener(type, handler);
    on('play', () => this.report({ isPlaying: true }));
    on('playing', () => this.onPlaying());
    on('pause', () => this.report({ isPlaying: false }));
    on('timeupdate', () => {
      if (this.loaded.kind === 'none') return;
      this.report({ currentTime: this.audio.currentTime });
      if (this.loaded.kind === 'song') this.checkEndFade();
    });
    const onDuration = () => {
      const duration = this.audio.duration;
      if (this.loaded.kind !== 'none') this.report({ duration: Number.isFinite(duration) ? duration : 0 });
      this.seekToResumePosition();
    };
    on('durationchange', onDuration);
    on('loadedmetadata', onDuration);
    on('ended', () => this.onEnded());
    on('error', () => this.onError());
  }

  /** A resumed song goes to its saved position as soon as the element can seek. */
  private seekToResumePosition(): void {
    const resume = this.resumeAt;
    if (!resume || this.loaded.kind !== 'song' || this.loaded.id !== resume.id) return;
    this.resumeAt = undefined;
    this.resumeRetry = undefined;
    this.audio.currentTime = resume.seconds;
    this.report({ currentTime: resume.seconds });
  }

  private onPlaying(): void {
    this.report({ isPlaying: true });
    if (this.loaded.kind === 'radio') {
      this.station = stationSounding(this.station, this.clock.now());
      this.commit({ radioError: null });
      return;
    }
    const song = this.state.current;
    if (!this.songLoaded() || !song) return;
    if (this.streak !== NO_FAILURES) {
      this.streak = songSounded();
      this.retryTimer.cancel();
      this.report({ sourceUnreachable: false });
    }
    this.fade('sounding');
    this.applyLoudness();
    this.chargeStart();
    if (song.id === this.lastRecordedId) return;
    this.lastRecordedId = song.id;
    this.history.recordPlay(song);
    if (song.source !== 'local') this.state.client?.scrobble(song.id, true).catch(() => {});
  }

  /** Charges the start in the element when it first sounds (paid coin-op mode only). */
  private chargeStart(): void {
    if (!this.loadedStart) return;
    const { state, spend, record } = chargeOnSound(this.charges, this.loadedStart, this.prefs.read());
    this.charges = state;
    if (spend) this.credits.spend(1);
    if (record) this.credits.recordSong();
  }

  private onEnded(): void {
    this.report({ isPlaying: false });
    if (this.loaded.kind === 'radio') {
      this.stationTrouble('ended');
      return;
    }
    if (this.loaded.kind !== 'song') return;
    const { queue, currentIndex } = this.state;
    const repeat = this.closed() ? 'off' : this.state.repeat;
    if (repeat === 'one') {
      this.audio.currentTime = 0;
      this.startOutput();
      return;
    }
    this.fade('ended');
    if (repeat === 'all') {
      if (queue.length <= 1) {
        this.fade('settle');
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
      this.stationTrouble(code === MEDIA_ERR_SRC_NOT_SUPPORTED ? 'unsupported' : 'error');
      return;
    }
    const song = this.state.current;
    if (!this.songLoaded() || !song) return;
    const albumId = song.albumId;
    if (song.source !== 'local' && albumId && code === MEDIA_ERR_SRC_NOT_SUPPORTED && !this.flacAlbums.has(albumId)) {
      this.flacAlbums.add(albumId);
      this.reload();
      return;
    }
    if (this.retryResumedSong(song)) return;
    this.songFailed(song);
  }

  /** Schedules another load of a resumed song whose stream failed to open; false when its tries are used up. */
  private retryResumedSong(song: Song): boolean {
    const retry = this.resumeRetry;
    if (retry?.id !== song.id || retry.left === 0) return false;
    const delay = retryDelayMs(RESUMED_SONG_RETRIES - retry.left);
    this.resumeRetry = { ...retry, left: retry.left - 1 };
    this.retryTimer.start(delay, () => {
      if (this.state.current?.id !== song.id) return;
      if (retry.paused) this.loadPausedId = song.id;
      this.retryCurrent();
    });
    return true;
  }

  // ---- internals: radio ----

  private startStation(station: Station): void {
    // The parked queue waits: its retries must not cut the station off.
    this.leaveHold();
    this.radioTimer.cancel();
    this.station = FRESH_STATION;
    this.commit({ radio: station, radioError: null });
    this.openStation();
  }

  /** (Re)connects to the current station with a fresh stream address. */
  private openStation(): void {
    const station = this.state.radio;
    if (!station) return;
    this.loadToken++;
    this.fade('settle');
    this.tap?.setGain(1);
    // Stations are fetched without cross-origin mode, unless the element is tapped: then only
    // the local relay's CORS-clean stream may play, or the station would sound silent.
    this.audio.crossOrigin = this.corsForever ? 'anonymous' : null;
    this.audio.src = this.radioStreamUrl(station.url);
    this.loaded = { kind: 'radio' };
    this.audio.load();
    this.audio.play().catch(() => {});
  }

  private stationTrouble(trouble: StationTrouble): void {
    const { state, action } = stationTrouble(this.station, trouble, this.clock.now());
    this.station = state;
    this.radioTimer.cancel();
    if (action.kind === 'reconnect') {
      this.commit({ reconnecting: true });
      this.radioTimer.start(action.inMs, () => this.openStation());
      return;
    }
    this.commit({ reconnecting: false, isPlaying: false, radioError: action.message });
  }

  // ---- internals: stall watchdog ----

  private onStallAction(action: Exclude<StallAction, 'none'>): void {
    if (action === 'progress') {
      if (this.state.reconnecting) this.commit({ reconnecting: false });
    } else if (action === 'reopen') {
      this.commit({ reconnecting: true });
      if (this.state.radio) {
        this.openStation();
      } else {
        // A stream that stopped moving opens again where it stopped, not from the song's start.
        this.keepPlace();
        this.reload();
      }
    } else {
      this.fade('settle');
      this.audio.pause();
      this.commit({ reconnecting: false, isPlaying: false });
    }
  }
}
