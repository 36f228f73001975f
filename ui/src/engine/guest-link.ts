// The kiosk's side of the guest queue: a client of the guest queue server's loopback routes, and
// the loop that every 800 ms takes the songs and controls guests sent, applies them to the player
// and publishes the player's state for the guests' phones. The kiosk's requests carry no page
// token: the server trusts them because they come over loopback.

import { pageBridge, queueInfo as pageQueueInfo, type NativeBridge, type QueueInfo } from '../native';
import { systemClock, type Clock, type TimerId } from './clock';
import { formatClock } from './closing-time';
import { expectedStarts, fairTurnIndex, guestRules, queueEndsIn, type GuestRules } from './guest-rules';
import type { Player, PlayerFavorites, PlayerState } from './player';
import { STORAGE_KEYS, isRecord, readList, readText, type KeyValueStorage } from './storage';
import { DEFAULT_PREFERENCES, pageFetch, type Fetch, type ReplayGain, type Song, type SourceKind } from './types';

export type { QueueInfo } from '../native';

export const DEFAULT_QUEUE_BASE = 'http://127.0.0.1:8890';
export const LINK_TICK_MS = 800;
/** How long an add waits for its song's loudness values from the library before it goes on without. */
export const GAIN_LOOKUP_MS = 2000;
/**
 * Phones are shown this many songs from the start of the queue, and the guest queue server keeps
 * no more: a longer queue is published cut here, so that a tick never writes and sends thousands
 * of songs nobody sees.
 */
export const PUBLISHED_ITEMS = 500;

/** A song as the kiosk publishes it to the guests. */
export interface WireSong {
  id: string;
  source: SourceKind;
  title: string;
  artist: string;
  artistId?: string;
  album: string;
  albumId?: string;
  coverArt?: string;
  duration?: number;
  track?: number;
  addedBy?: string;
  guest?: string;
  /** Whole seconds from the publish until the song is expected to start, where known. */
  startsIn?: number;
  /** The same as the kiosk's clock shows it: "22:41". */
  startsAt?: string;
}

/** The body of POST "/api/state". */
export interface PublishedState {
  items: WireSong[];
  current: WireSong | null;
  currentIndex: number;
  positionMs: number;
  volume: number;
  playing: boolean;
  muted: boolean;
  currentStarred: boolean;
  /** Whole seconds from the publish until the queue runs out, where every length ahead is known. */
  queueEndsIn?: number;
  rules: GuestRules;
}

export interface GuestQueueClientOptions {
  fetch?: Fetch;
  storage?: KeyValueStorage;
  bridge?: NativeBridge;
  /** The addresses the native side placed in the page (an empty `baseUrl` when none). */
  pageInfo?: () => QueueInfo;
}

function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}

export class GuestQueueClient {
  private readonly fetch: Fetch;
  private readonly storage: KeyValueStorage | undefined;
  private readonly bridge: NativeBridge;
  private readonly pageInfo: () => QueueInfo;
  private info: Promise<QueueInfo> | undefined;

  constructor(options: GuestQueueClientOptions = {}) {
    this.fetch = options.fetch ?? pageFetch;
    this.storage = options.storage;
    this.bridge = options.bridge ?? pageBridge;
    this.pageInfo = options.pageInfo ?? pageQueueInfo;
  }

  /** The server's addresses, resolved once; concurrent callers share the resolution. */
  getInfo(): Promise<QueueInfo> {
    this.info ??= this.resolveInfo();
    return this.info;
  }

  private async resolveInfo(): Promise<QueueInfo> {
    const fromPage = this.pageInfo();
    if (fromPage.baseUrl) return { baseUrl: fromPage.baseUrl, urls: stringList(fromPage.urls) };
    if (this.bridge.isNative()) {
      try {
        const answer = await this.bridge.invoke<unknown>('queue_server_info');
        if (isRecord(answer) && typeof answer.baseUrl === 'string' && answer.baseUrl !== '') {
          return { baseUrl: answer.baseUrl, urls: stringList(answer.urls) };
        }
      } catch {
        // Fall through to the stored override and the default.
      }
    }
    const stored = this.storage ? readText(this.storage, STORAGE_KEYS.queueBase) : null;
    if (stored) {
      return { baseUrl: stored, urls: stringList(readList(this.storage!, STORAGE_KEYS.queueUrls)) };
    }
    return { baseUrl: DEFAULT_QUEUE_BASE, urls: [] };
  }

  /**
   * Hands the music server's credentials to the guest queue server (inside the shell only), so it
   * can search and fetch covers for guests. The password goes nowhere else.
   */
  async registerNavidrome(url: string, username: string, password: string): Promise<void> {
    if (!this.bridge.isNative()) return;
    try {
      await this.bridge.invoke('queue_register_navidrome', { url, username, password });
    } catch {
      // The guest server may not run; guests then search the local library only.
    }
  }

  async request(path: string, init?: RequestInit): Promise<unknown> {
    const { baseUrl } = await this.getInfo();
    const response = await this.fetch(`${baseUrl}${path}`, init);
    if (!response.ok) throw new Error(`Guest queue server responded ${response.status}`);
    return response.json();
  }

  /** Takes the songs guests added since the last call (an empty list on any failure). */
  async getPending(): Promise<unknown[]> {
    return this.takeList('/api/pending', 'songs');
  }

  /** Takes the controls guests sent since the last call (an empty list on any failure). */
  async getControls(): Promise<unknown[]> {
    return this.takeList('/api/controls', 'controls');
  }

  async publishState(state: PublishedState): Promise<void> {
    try {
      await this.request('/api/state', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(state),
      });
    } catch {
      // The next tick publishes again.
    }
  }

  private async takeList(path: string, member: string): Promise<unknown[]> {
    try {
      const body = await this.request(path);
      const list = isRecord(body) ? body[member] : undefined;
      return Array.isArray(list) ? list : [];
    } catch {
      return [];
    }
  }
}

// ---- songs on the wire ----

export function toWireSong(song: Song): WireSong {
  return {
    id: song.id,
    source: song.source ?? 'navidrome',
    title: song.title,
    artist: song.artist,
    artistId: song.artistId,
    album: song.album,
    albumId: song.albumId,
    coverArt: song.coverArt,
    duration: song.duration,
    track: song.track,
    addedBy: song.addedBy,
    guest: song.guest,
  };
}

/** Text fields of a guest's song are cut to this many characters. */
export const GUEST_TEXT_MAX = 300;

function guestText(value: unknown): string | undefined {
  return typeof value === 'string' ? value.slice(0, GUEST_TEXT_MAX) : undefined;
}

function guestNumber(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/**
 * The song record for a guest's add. Guests' phones are not trusted: each field is taken only
 * with its type (text cut to a sane length, finite numbers), anything else is left out; a song
 * without a usable id is no song.
 */
export function songFromGuest(raw: unknown): Song | undefined {
  if (!isRecord(raw)) return undefined;
  const id = guestText(raw.id);
  if (!id) return undefined;
  const source: SourceKind | undefined = raw.source === 'local' || raw.source === 'navidrome' ? raw.source : undefined;
  const song: Song = {
    id,
    localId: source === 'local' ? id : undefined,
    title: guestText(raw.title) ?? '',
    artist: guestText(raw.artist) ?? '',
    artistId: guestText(raw.artistId),
    album: guestText(raw.album) ?? '',
    albumId: guestText(raw.albumId),
    coverArt: guestText(raw.coverArt),
    duration: guestNumber(raw.duration),
    track: guestNumber(raw.track),
    source,
    addedBy: guestText(raw.addedBy),
    guest: guestText(raw.guest),
  };
  return song;
}

/** What the guests see at `now`: the player's state as last shown on the kiosk's screen, and the rules. */
export function publishedState(
  state: PlayerState,
  favoriteIds: ReadonlySet<string>,
  rules: GuestRules,
  now: number,
): PublishedState {
  const { queue, current, currentIndex, currentTime, volume, isPlaying, muted } = state;
  const starts = expectedStarts(state);
  const endsIn = queueEndsIn(state);
  return {
    items: queue.slice(0, PUBLISHED_ITEMS).map((song, index) => {
      const wire = toWireSong(song);
      const startsIn = starts[index];
      if (startsIn === undefined) return wire;
      return { ...wire, startsIn: Math.round(startsIn), startsAt: formatClock(now + startsIn * 1000) };
    }),
    current: current ? toWireSong(current) : null,
    currentIndex,
    positionMs: Number.isFinite(currentTime) ? Math.round(currentTime * 1000) : 0,
    volume: Math.round(volume * 100),
    playing: isPlaying,
    muted,
    currentStarred: current !== null && favoriteIds.has(current.id),
    ...(endsIn === undefined ? {} : { queueEndsIn: Math.round(endsIn) }),
    rules,
  };
}

// ---- controls ----

/** The player operations guests can reach. */
export type LinkPlayer = Pick<
  Player,
  | 'getState'
  | 'addToQueue'
  | 'moveQueueItem'
  | 'togglePlay'
  | 'next'
  | 'prev'
  | 'seek'
  | 'setVolume'
  | 'toggleMute'
  | 'removeFromQueue'
>;

/** The starred songs, as far as guests see and change them. */
export type LinkFavorites = Pick<PlayerFavorites, 'getState' | 'toggleStarSong'>;

/** Applies one guest control; unknown actions and values of the wrong type are ignored. */
export function applyControl(control: unknown, player: LinkPlayer, favorites: LinkFavorites): void {
  if (!isRecord(control)) return;
  const { action, value } = control;
  const isNumber = typeof value === 'number' && Number.isFinite(value);
  switch (action) {
    case 'play_pause':
      return player.togglePlay();
    case 'next':
      return player.next();
    case 'prev':
      return player.prev();
    case 'seek':
      if (isNumber) player.seek(value);
      return;
    case 'set_volume':
      if (isNumber) player.setVolume(Math.min(1, Math.max(0, value / 100)));
      return;
    case 'toggle_mute':
      return player.toggleMute();
    case 'star': {
      const current = player.getState().current;
      if (current) favorites.toggleStarSong(current);
      return;
    }
    case 'remove':
      // With the song's id, a queue that moved on since the guest looked is left alone.
      if (isNumber && Number.isInteger(value)) player.removeFromQueue(value, typeof control.id === 'string' ? control.id : undefined);
      return;
  }
}

// ---- the link loop ----

/** Adds a guest's song at its fair turn. */
function addInTurn(player: LinkPlayer, song: Song): void {
  const { queue, currentIndex } = player.getState();
  const index = fairTurnIndex(queue, currentIndex, song.guest);
  player.addToQueue(song);
  player.moveQueueItem(queue.length, index);
}

export interface GuestLinkOptions {
  client: Pick<GuestQueueClient, 'getInfo' | 'getPending' | 'getControls' | 'publishState'>;
  player: LinkPlayer;
  favorites: LinkFavorites;
  /** The operator's rules for guests, read at every tick (default: the preferences' defaults). */
  rules?: () => GuestRules;
  /** Receives the server's addresses (for the phone-queue panel's QR code). */
  onInfo?: (info: QueueInfo) => void;
  /**
   * A song's loudness values as the kiosk's own library has them (undefined: none known). A phone's
   * word is not taken for them: a made-up peak would let a guest's song play far louder.
   */
  gainOf?: (id: string) => Promise<ReplayGain | undefined>;
  clock?: Clock;
}

/** The answer of `lookup`, or undefined when it fails or takes longer than `ms`. */
function withinTime<T>(lookup: Promise<T>, ms: number, clock: Clock): Promise<T | undefined> {
  return new Promise((resolve) => {
    const timer = clock.setTimeout(() => resolve(undefined), ms);
    const settle = (value: T | undefined) => {
      clock.clearTimeout(timer);
      resolve(value);
    };
    lookup.then(settle, () => settle(undefined));
  });
}

/** Guests' songs with the loudness values the library holds for them, looked up side by side. */
function withLibraryGains(songs: Song[], options: GuestLinkOptions, clock: Clock): Promise<Song[]> {
  const { gainOf } = options;
  if (!gainOf) return Promise.resolve(songs);
  return Promise.all(
    songs.map(async (song) => {
      const replayGain = await withinTime(gainOf(song.id), GAIN_LOOKUP_MS, clock);
      return replayGain ? { ...song, replayGain } : song;
    }),
  );
}

/**
 * Starts the link loop: resolves the server's addresses, then ticks at once and every 800 ms.
 * A tick still running when the next is due makes that one wait for the following beat, so batches
 * of adds stay in order; every failure is swallowed. Returns the stop function: afterwards, songs
 * already taken from the server still join the queue, and every other answer is ignored.
 */
export function startGuestLink(options: GuestLinkOptions): () => void {
  const { client, player, favorites, onInfo } = options;
  const rules = options.rules ?? (() => guestRules(DEFAULT_PREFERENCES));
  const clock = options.clock ?? systemClock;
  let stopped = false;
  let timer: TimerId | undefined;

  async function tick(): Promise<void> {
    // Published values are those shown before this tick's changes; those appear next tick.
    const shown = publishedState(player.getState(), favorites.getState().favoriteIds, rules(), clock.now());
    const songs = await client.getPending();
    // The server gave these songs away: they join the queue even when the link stopped meanwhile.
    const added = await withLibraryGains(
      songs.map(songFromGuest).filter((song): song is Song => song !== undefined),
      options,
      clock,
    );
    if (rules().fairTurns) for (const song of added) addInTurn(player, song);
    else if (added.length > 0) player.addToQueue(added);
    if (stopped) return;
    const controls = await client.getControls();
    if (stopped) return;
    for (const control of controls) applyControl(control, player, favorites);
    await client.publishState(shown);
  }

  let ticking = false;
  const run = () => {
    if (ticking) return;
    ticking = true;
    tick()
      .catch(() => {})
      .finally(() => {
        ticking = false;
      });
  };

  client
    .getInfo()
    .then((info) => {
      if (stopped) return;
      onInfo?.(info);
      run();
      timer = clock.setInterval(run, LINK_TICK_MS);
    })
    .catch(() => {});

  return () => {
    stopped = true;
    clock.clearInterval(timer);
  };
}
