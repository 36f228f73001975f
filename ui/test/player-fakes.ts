// Fakes of the platform objects around the player (the audio element, the network, the shell)
// and a harness that builds a real player with the real credits, preferences and clients on them.

import { vi } from 'vitest';
import { Credits } from '../src/engine/credits';
import { Favorites } from '../src/engine/favorites';
import { PlayHistory } from '../src/engine/history';
import { Player, type AudioOutput, type PlayerOptions } from '../src/engine/player';
import { PreferencesStore } from '../src/engine/preferences';
import { LibraryClient } from '../src/engine/sources/library';
import { LocalLibraryClient } from '../src/engine/sources/local';
import type { NativeBridge } from '../src/native';
import { SubsonicClient } from '../src/engine/sources/subsonic';
import type { Fetch, Preferences, Song } from '../src/engine/types';

/**
 * An audio element that plays nothing: the test moves it along (metadata, progress, end, error)
 * and it fires the element's events asynchronously, as a browser does. Volumes outside 0 … 1
 * throw, as they do on a real element.
 */
const MEDIA_ERR_NETWORK = 2;
const MAX_LOADS = 5000;

export class FakeAudio extends EventTarget implements AudioOutput {
  crossOrigin: string | null = null;
  preload = '';
  currentTime = 0;
  duration = Number.NaN;
  paused = true;
  ended = false;
  error: { code: number } | null = null;
  /** Every source set, in order, with the cross-origin mode it was fetched with. */
  readonly sources: { src: string; crossOrigin: string | null }[] = [];
  /** Makes the next play() calls fail to start. */
  refusePlay = false;
  /** While set, no stream opens: play() is refused and the element reports a network error. */
  unreachable = false;
  /** Song ids whose streams never open, as with a broken file. */
  readonly broken = new Set<string>();
  /** How long a stream takes to start sounding after play(), in (fake) milliseconds. */
  latencyMs = 0;
  /** The element plays sound: its 'playing' event came and nothing stopped it since. */
  sounding = false;
  /** What sounded, in order: the song id, or the address of a station. */
  readonly sounded: string[] = [];
  /** The songs (ids) that played to their end. */
  readonly finished = new Set<string>();
  private source = '';
  private level = 1;

  get src(): string {
    return this.source;
  }

  set src(value: string) {
    // A player that reloads without end would hang the test: stop it loudly.
    if (this.sources.length >= MAX_LOADS) throw new Error(`more than ${MAX_LOADS} loads: a reload loop`);
    this.source = value;
    this.reset();
    if (value) this.sources.push({ src: value, crossOrigin: this.crossOrigin });
  }

  get volume(): number {
    return this.level;
  }

  set volume(value: number) {
    if (!(value >= 0 && value <= 1)) throw new RangeError(`volume ${value} is outside 0 … 1`);
    this.level = value;
  }

  removeAttribute(name: string): void {
    if (name === 'src') this.source = '';
  }

  load(): void {
    this.reset();
  }

  play(): Promise<void> {
    if (!this.source || this.refusePlay) return Promise.reject(new DOMException('no source', 'NotSupportedError'));
    if (this.unreachable || this.broken.has(this.loadedId ?? '')) {
      queueMicrotask(() => this.fail(MEDIA_ERR_NETWORK));
      return Promise.reject(new DOMException('cannot open', 'NotSupportedError'));
    }
    if (this.ended) this.currentTime = 0;
    this.ended = false;
    if (this.paused) {
      this.paused = false;
      this.emit('play');
    }
    const source = this.source;
    const started = this.latencyMs === 0 ? Promise.resolve() : new Promise((resolve) => setTimeout(resolve, this.latencyMs));
    return started.then(() => {
      if (this.source === source && !this.paused) this.startSounding();
    });
  }

  pause(): void {
    this.sounding = false;
    if (this.paused) return;
    this.paused = true;
    this.emit('pause');
  }

  /** The stream's metadata arrived. */
  loadMetadata(duration: number): void {
    this.duration = duration;
    this.emit('durationchange');
  }

  /** Playback reached a position. */
  advanceTo(seconds: number): void {
    this.currentTime = seconds;
    this.emit('timeupdate');
  }

  /** Playback reached the end. */
  finish(): void {
    if (this.loadedId !== null) this.finished.add(this.loadedId);
    this.sounding = false;
    this.currentTime = this.duration;
    this.paused = true;
    this.ended = true;
    this.emit('pause');
    this.emit('ended');
  }

  /** The media failed with a MediaError code (4: source not supported). */
  fail(code: number): void {
    this.error = { code };
    this.paused = true;
    this.sounding = false;
    this.emit('error');
  }

  /** The `id` query parameter of the current source. */
  get loadedId(): string | null {
    return this.source ? new URL(this.source).searchParams.get('id') : null;
  }

  private startSounding(): void {
    queueMicrotask(() => {
      if (this.paused) return;
      this.sounding = true;
      this.sounded.push(this.loadedId ?? this.source);
      this.dispatchEvent(new Event('playing'));
    });
  }

  private reset(): void {
    this.sounding = false;
    this.currentTime = 0;
    this.duration = Number.NaN;
    this.ended = false;
    this.error = null;
    this.paused = true;
  }

  private emit(type: string): void {
    queueMicrotask(() => this.dispatchEvent(new Event(type)));
  }
}

export function song(id: string, extra: Partial<Song> = {}): Song {
  return { id, title: `Title ${id}`, artist: 'Artist', album: 'Album', albumId: `al-${id}`, ...extra };
}

export function localSong(id: string, extra: Partial<Song> = {}): Song {
  return song(id, { source: 'local', localId: id, ...extra });
}

/** A music server on the network: answers every Subsonic method "ok", with a few canned bodies. */
export function fakeServer(bodies: Record<string, unknown> = {}) {
  const calls: URL[] = [];
  const fetch: Fetch = async (url) => {
    const parsed = new URL(url);
    calls.push(parsed);
    const method = parsed.pathname.split('/').pop()!;
    const payload = (bodies[method] as object | undefined) ?? {};
    return new Response(JSON.stringify({ 'subsonic-response': { status: 'ok', ...payload } }), { status: 200 });
  };
  return { fetch, calls, methods: () => calls.map((url) => url.pathname.split('/').pop()) };
}

export const noShell: NativeBridge = {
  isNative: () => false,
  invoke: () => Promise.reject(new Error('outside the shell')),
};

export const SERVER = 'http://music.test';
export const LOCAL_BASE = 'http://127.0.0.1:47001';

export interface HarnessOptions {
  prefs?: Partial<Preferences>;
  /** The songs the music server has starred: Auto DJ's pool. */
  pool?: Song[];
  bank?: number;
  serverBodies?: Record<string, unknown>;
  random?: () => number;
  player?: Partial<PlayerOptions>;
}

/**
 * A real player (with real credits, preferences, favourites, history and clients) on a fake
 * element and network, with the starred songs loaded.
 */
export async function playerHarness(options: HarnessOptions = {}) {
  const prefs = new PreferencesStore(localStorage);
  prefs.write({ ...prefs.read(), ...options.prefs });
  const credits = new Credits({ storage: localStorage, prefs, bridge: noShell });
  if (options.bank) credits.pulse(options.bank);
  const server = fakeServer({ getStarred2: { starred2: { song: options.pool ?? [] } }, ...options.serverBodies });
  const nav = new SubsonicClient(
    { url: SERVER, username: 'kiosk', password: 'secret' },
    { fetch: server.fetch, queueBase: () => '' },
  );
  const client = new LibraryClient(nav, { fetch: server.fetch, queueBase: () => '' });
  const localClient = new LocalLibraryClient({ pageBase: () => LOCAL_BASE, bridge: noShell });
  const audio = new FakeAudio();
  const favorites = new Favorites();
  const history = new PlayHistory(localStorage);
  let stationConnects = 0;
  const player = new Player({
    audio,
    storage: localStorage,
    prefs,
    credits,
    favorites,
    history,
    radioStreamUrl: (url) => `${url}?attempt=${++stationConnects}`,
    random: options.random ?? (() => 0),
    ...options.player,
  });
  player.setClient(client);
  player.setLocalClient(localClient);
  /** Plays recorded in the history, per album id (the fixture songs each have an album of their own). */
  await settle();
  const plays = () =>
    Object.fromEntries(Object.values(history.getState()).map((entry) => [entry.albumId, entry.playCount]));
  return { player, audio, prefs, credits, server, client, localClient, favorites, history, plays };
}

/** Lets queued events and promise callbacks run, and fake timers advance by `ms`. */
export async function settle(ms = 0): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
}
