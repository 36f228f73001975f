// Resuming after a crash or a power cut. The player's session (the queue, the current song and
// its position, playing or paused, the Auto DJ latch and the charge of the current start) is
// saved through the shell a moment after it changes; when the shell reports at start that the
// previous run ended unexpectedly, the saved session waits until the music sources are connected
// and ready, then goes back to the player and the screen says so for a few seconds. After a
// clean quit the kiosk starts with an empty queue, as always.

import { Timeout, type Clock } from './clock';
import { createStateStore, type ReadableStore, type StateStore } from './state-store';
import { isRecord } from './storage';
import type { Song } from './types';
import type { NativeBridge } from '../native';

export interface PlaybackSession {
  queue: readonly Song[];
  /** -1: no song is current. */
  currentIndex: number;
  /** Seconds into the current song. */
  position: number;
  playing: boolean;
  /** The Auto DJ latch. */
  autoDj: boolean;
  /** The current song's start was charged already (paid coin-op mode): resuming it is free. */
  charged: boolean;
  /** Paid songs started so far (the counter behind "every n-th song spends a credit"). */
  chargeCounter: number;
}

/** What the player offers for saving and resuming its session. */
export interface SessionPlayer extends ReadableStore<unknown> {
  session(): PlaybackSession;
  resumeSession(session: PlaybackSession): void;
}

export const RECOVERED_NOTICE = 'Recovered after an unexpected stop';
/** How long the notice stays on screen once shown. */
export const NOTICE_MS = 6000;
/** A change is saved this long after it happened; changes meanwhile go into the same save. */
export const SAVE_DELAY_MS = 500;
/** While a song plays, its position is saved again once it moved this far. */
export const POSITION_STEP_SEC = 2;

// `addedBy` and `guest` name the phone guest who queued a song: fair turns and "own songs only"
// removes go by them.
const SONG_TEXT_FIELDS = ['artistId', 'albumId', 'coverArt', 'genre', 'suffix', 'localId', 'addedBy', 'guest'] as const;
const SONG_NUMBER_FIELDS = ['duration', 'track'] as const;

/** A saved song: id, title, artist and album as texts; other fields only with their type. */
function savedSong(value: unknown): Song | undefined {
  if (!isRecord(value)) return undefined;
  const { id, title, artist, album, source } = value;
  if (typeof id !== 'string' || !id || typeof title !== 'string' || typeof artist !== 'string' || typeof album !== 'string') {
    return undefined;
  }
  const song: Song = { id, title, artist, album };
  for (const field of SONG_TEXT_FIELDS) if (typeof value[field] === 'string') song[field] = value[field];
  for (const field of SONG_NUMBER_FIELDS) if (Number.isFinite(value[field])) song[field] = value[field] as number;
  if (source === 'local' || source === 'navidrome') song.source = source;
  return song;
}

function count(value: unknown): number {
  return Number.isSafeInteger(value) && (value as number) >= 0 ? (value as number) : 0;
}

/**
 * The session in a saved value, or undefined when there is nothing to resume. Unusable songs
 * are dropped (the current index follows its song); a current index out of range, or one whose
 * song was dropped, leaves no song current and nothing playing.
 */
export function parseSession(value: unknown): PlaybackSession | undefined {
  if (!isRecord(value) || !Array.isArray(value.queue)) return undefined;
  const savedIndex = Number.isSafeInteger(value.currentIndex) ? (value.currentIndex as number) : -1;
  const queue: Song[] = [];
  let currentIndex = -1;
  value.queue.forEach((entry, index) => {
    const song = savedSong(entry);
    if (!song) return;
    if (index === savedIndex) currentIndex = queue.length;
    queue.push(song);
  });
  if (queue.length === 0) return undefined;
  const current = currentIndex !== -1;
  const position = value.position;
  return {
    queue,
    currentIndex,
    position: current && Number.isFinite(position) && (position as number) > 0 ? (position as number) : 0,
    playing: current && value.playing === true,
    autoDj: value.autoDj === true,
    charged: current && value.charged === true,
    chargeCounter: count(value.chargeCounter),
  };
}

/** Whether two sessions differ in nothing but the position in the current song. */
function samePlaces(a: PlaybackSession, b: PlaybackSession): boolean {
  const { position: _a, queue: queueA, ...restA } = a;
  const { position: _b, queue: queueB, ...restB } = b;
  if (queueA.length !== queueB.length || queueA.some((song, index) => song !== queueB[index])) return false;
  return (Object.keys(restB) as (keyof typeof restB)[]).every((key) => restB[key] === restA[key]);
}

/** Whether the session changed enough since the last save to be saved again. */
export function saveDue(saved: PlaybackSession | undefined, next: PlaybackSession): boolean {
  if (!saved) return next.queue.length > 0;
  return !samePlaces(saved, next) || Math.abs(next.position - saved.position) >= POSITION_STEP_SEC;
}

interface SessionAnswer {
  session: unknown;
  recovered: boolean;
}

export interface PlaybackRecoveryState {
  /** The line shown after a start that resumed an unexpectedly stopped session. */
  notice: string | null;
  /** The session this start resumed, if it resumed one. */
  resumed: PlaybackSession | null;
}

/** A diagnostic line naming what a start resumed, for the window tests. */
export function recoveredLine(session: PlaybackSession): string {
  const song = session.queue[session.currentIndex]?.id ?? 'none';
  return (
    `jivelantern recovered queue=${session.queue.length} index=${session.currentIndex} song=${song} ` +
    `position=${session.position.toFixed(1)} playing=${session.playing}`
  );
}

/** Saves the player's session through the shell and resumes it after a crash. */
export class PlaybackRecovery implements ReadableStore<PlaybackRecoveryState> {
  private readonly store: StateStore<PlaybackRecoveryState> = createStateStore<PlaybackRecoveryState>({
    notice: null,
    resumed: null,
  });
  private readonly saveTimer: Timeout;
  private savePending = false;
  /** The session the shell holds. */
  private saved: PlaybackSession | undefined;
  private starting: Promise<boolean> | undefined;
  /** A session from an unexpected stop, until the sources are ready for it. */
  private waiting: PlaybackSession | undefined;
  private sourcesAreReady = false;

  constructor(
    private readonly player: SessionPlayer,
    private readonly bridge: NativeBridge,
    clock: Clock,
  ) {
    this.saveTimer = new Timeout(clock);
  }

  getState = (): PlaybackRecoveryState => this.store.getState();
  subscribe = (listener: () => void): (() => void) => this.store.subscribe(listener);

  /**
   * Reads the saved session once (later calls share the first call's answer). Resolves to
   * whether a session from an unexpected stop waits for the sources (see sourcesReady); when
   * none waits, every change of the player is saved from now on. Does nothing outside the shell;
   * a shell that cannot answer leaves nothing to resume.
   */
  start(): Promise<boolean> {
    this.starting ??= this.readSaved();
    return this.starting;
  }

  /**
   * The music sources are connected and ready to stream: a waiting session goes to the player,
   * unless something was queued meanwhile, and saving begins. Calls after the first do nothing.
   */
  sourcesReady(): void {
    this.sourcesAreReady = true;
    const session = this.waiting;
    if (!session) return;
    this.waiting = undefined;
    if (this.player.session().queue.length === 0) {
      this.player.resumeSession(session);
      this.store.setState({ notice: RECOVERED_NOTICE, resumed: session });
    }
    this.startSaving();
  }

  /** The notice was shown for its time. */
  dismissNotice(): void {
    this.store.setState({ notice: null });
  }

  private async readSaved(): Promise<boolean> {
    if (!this.bridge.isNative()) return false;
    try {
      const answer = await this.bridge.invoke<SessionAnswer>('playback_session_load');
      this.saved = parseSession(answer.session);
      if (this.saved && answer.recovered) this.waiting = this.saved;
    } catch {
      // Nothing to resume.
    }
    if (!this.waiting) this.startSaving();
    else if (this.sourcesAreReady) this.sourcesReady();
    return this.waiting !== undefined;
  }

  /** Saves every change from now on. Until then the saved session stays as the last run left it. */
  private startSaving(): void {
    this.player.subscribe(() => this.changed());
    this.changed();
  }

  /** Schedules a save when the session changed enough; a save already scheduled takes the change along. */
  private changed(): void {
    if (this.savePending || !saveDue(this.saved, this.player.session())) return;
    this.savePending = true;
    this.saveTimer.start(SAVE_DELAY_MS, () => this.save());
  }

  /**
   * Saves the whole session, or only the position when nothing else moved: a song playing moves
   * it every few seconds, and a queue of thousands of songs is megabytes to write each time.
   */
  private save(): void {
    this.savePending = false;
    const session = this.player.session();
    const previous = this.saved;
    this.saved = session;
    const songId = session.queue[session.currentIndex]?.id;
    if (previous && songId !== undefined && samePlaces(previous, session)) {
      const { currentIndex, position } = session;
      this.bridge.invoke('playback_position_save', { currentIndex, songId, position }).catch(() => {});
      return;
    }
    this.bridge.invoke('playback_session_save', { session }).catch(() => {});
  }
}
