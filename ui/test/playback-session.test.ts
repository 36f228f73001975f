// Resuming after an unexpected stop: the rules over saved sessions, and real players that save
// through a small stand-in of the shell's session file, stop without warning and start again.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { systemClock } from '../src/engine/clock';
import {
  PlaybackRecovery,
  RECOVERED_NOTICE,
  parseSession,
  recoveredLine,
  saveDue,
  type PlaybackSession,
} from '../src/engine/playback-session';
import type { Song } from '../src/engine/types';
import type { NativeBridge } from '../src/native';
import { RESUMED_SONG_RETRIES } from '../src/engine/player';
import { RETRY_FIRST_MS } from '../src/engine/source-outage';
import { playerHarness, settle, song } from './player-fakes';

const ids = (songs: readonly { id: string }[]) => songs.map((s) => s.id).join(' ');
const songs = (letters: string) => letters.split('').map((id) => song(id));

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('a saved session', () => {
  const saved = (extra: Record<string, unknown>) => ({ queue: songs('abc'), currentIndex: 1, position: 42, playing: true, ...extra });

  it.each<[string, unknown, Partial<PlaybackSession> | undefined]>([
    ['a whole session', saved({ autoDj: true, charged: true, chargeCounter: 3 }),
      { currentIndex: 1, position: 42, playing: true, autoDj: true, charged: true, chargeCounter: 3 }],
    ['no file', null, undefined],
    ['not an object', [1, 2], undefined],
    ['no queue', { currentIndex: 0 }, undefined],
    ['an empty queue', saved({ queue: [] }), undefined],
    ['only unusable songs', saved({ queue: [{ id: 7 }, 'a', { id: 'x', title: 't' }] }), undefined],
    ['a bad position and counter', saved({ position: 'late', chargeCounter: -2, playing: 'yes' }),
      { position: 0, chargeCounter: 0, playing: false }],
    ['a current index out of range', saved({ currentIndex: 9 }), { currentIndex: -1, position: 0, playing: false }],
    ['no current song', saved({ currentIndex: -1, charged: true }), { currentIndex: -1, playing: false, charged: false }],
  ])('%s', (_name, value, expected) => {
    const session = parseSession(value);
    if (!expected) expect(session).toBeUndefined();
    else expect(session).toMatchObject(expected);
  });

  it('drops unusable songs, keeps the current one current and fields only with their type', () => {
    const session = parseSession({
      queue: [song('a'), { title: 'no id' }, song('b', { duration: 'long' as never, source: 'local', localId: 'b' }), song('c')],
      currentIndex: 2,
      position: 5,
    });
    expect(ids(session!.queue)).toBe('a b c');
    expect(session!.currentIndex).toBe(1);
    expect(session!.queue[1]).toEqual({ ...song('b'), source: 'local', localId: 'b' });
  });

  it.each<[string, Record<string, unknown>, Partial<Song>]>([
    ['a guest\'s song', { guest: 'g-7f3a', addedBy: 'Ana' }, { guest: 'g-7f3a', addedBy: 'Ana' }],
    ['a song from the screen', {}, {}],
    ['a guest that is no text', { guest: 7, addedBy: null }, {}],
  ])('keeps who queued it: %s', (_name, fields, expected) => {
    const session = parseSession({ queue: [song('a', fields as Partial<Song>)], currentIndex: 0 });
    expect(session!.queue[0]).toEqual({ ...song('a'), ...expected });
  });
});

describe('when a session is saved again', () => {
  const queue = songs('abc');
  const base: PlaybackSession = { queue, currentIndex: 0, position: 10, playing: true, autoDj: false, charged: false, chargeCounter: 0 };

  it.each<[string, PlaybackSession | undefined, Partial<PlaybackSession>, boolean]>([
    ['nothing saved and nothing queued', undefined, { queue: [] }, false],
    ['nothing saved and a queue', undefined, {}, true],
    ['the position moved a little', base, { position: 11.5 }, false],
    ['the position moved on', base, { position: 12 }, true],
    ['a seek back', base, { position: 3 }, true],
    ['another song is current', base, { currentIndex: 1 }, true],
    ['paused', base, { playing: false }, true],
    ['the latch', base, { autoDj: true }, true],
    ['the charge', base, { charged: true }, true],
    ['a song added', base, { queue: [...queue, song('d')] }, true],
    ['the same songs in a new array', base, { queue: [...queue] }, false],
    ['a song replaced', base, { queue: [queue[0], song('x'), queue[2]] }, true],
  ])('%s: %s', (_name, saved, change, due) => {
    expect(saveDue(saved, { ...base, ...change })).toBe(due);
  });
});

/**
 * The shell's side: the session file, and the marker that is present while a run lasts. Each
 * start hands out a bridge of its own; the bridge of a stopped run answers nothing any more.
 */
/** The shell's two files: the session, and the position saved since alone. */
class FakeShell {
  file: string | null = null;
  positionFile: string | null = null;
  saves = 0;
  positionSaves = 0;
  failing = false;
  private marker = false;
  private run = 0;

  start(): NativeBridge {
    const run = ++this.run;
    const recovered = this.marker;
    this.marker = true;
    return {
      isNative: () => true,
      invoke: async <T,>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
        if (run !== this.run || this.failing) throw new Error('the shell is gone');
        if (command === 'playback_session_load') return { session: this.session(), recovered } as T;
        if (command === 'playback_session_save') {
          this.saves++;
          this.file = JSON.stringify(args.session);
          this.positionFile = null;
          return null as T;
        }
        if (command === 'playback_position_save') {
          this.positionSaves++;
          this.positionFile = JSON.stringify(args);
          return null as T;
        }
        throw new Error(`unknown command: ${command}`);
      },
    };
  }

  quit(): void {
    this.marker = false;
  }

  /** The session as a load gives it: the position saved alone applies while its song is current. */
  session(): Record<string, unknown> | null {
    if (this.file === null) return null;
    const session = JSON.parse(this.file) as Record<string, unknown> & { queue: { id: string }[]; currentIndex: number };
    const position = this.positionFile === null ? null : JSON.parse(this.positionFile);
    if (position && position.currentIndex === session.currentIndex && position.songId === session.queue[session.currentIndex]?.id) {
      session.position = position.position;
    }
    return session;
  }
}

/**
 * One run of the kiosk: a real player (credits, history and clients on fakes) and its recovery,
 * started as the interface starts: the saved session is read before any music source is
 * connected. Unless told otherwise, the sources then connect and are ready.
 */
async function startKiosk(shell: FakeShell, options: Parameters<typeof playerHarness>[0] & { connect?: boolean } = {}) {
  const kiosk = await playerHarness(options);
  kiosk.player.setClient(null);
  kiosk.player.setLocalClient(null);
  await kiosk.credits.load();
  const recovery = new PlaybackRecovery(kiosk.player, shell.start(), systemClock);
  const waiting = await recovery.start();
  const connect = async () => {
    kiosk.player.setClient(kiosk.client);
    kiosk.player.setLocalClient(kiosk.localClient);
    recovery.sourcesReady();
    await settle();
  };
  if (options.connect !== false) await connect();
  await settle();
  return { ...kiosk, recovery, waiting, connect };
}

/** Plays the element along from `from` to `to` seconds in quarter-second steps, as a browser reports. */
async function playAlong(kiosk: Awaited<ReturnType<typeof startKiosk>>, from: number, to: number) {
  for (let at = from; at <= to; at += 0.25) {
    kiosk.audio.advanceTo(at);
    await settle(250);
  }
}

/** A first run that plays the queue's first song (180 s long) to `seconds` and saves. */
async function firstRunPlaying(shell: FakeShell, letters: string, seconds: number, options: Parameters<typeof playerHarness>[0] = {}) {
  const kiosk = await startKiosk(shell, options);
  kiosk.player.playQueue(songs(letters));
  await settle();
  kiosk.audio.loadMetadata(180);
  await playAlong(kiosk, 0, seconds);
  return kiosk;
}

const stored = (shell: FakeShell) => shell.session() as unknown as PlaybackSession;

describe('a kiosk that stopped unexpectedly', () => {
  it('comes back with the same queue, at the same song near the same position, playing', async () => {
    const shell = new FakeShell();
    const first = await startKiosk(shell);
    first.player.playQueue(songs('abc'));
    await settle();
    first.player.next();
    await settle();
    first.audio.loadMetadata(180);
    await playAlong(first, 0, 30);
    await settle(1000);
    const before = stored(shell);
    expect(ids(before.queue)).toBe('b c');
    expect(before.playing).toBe(true);
    expect(before.position).toBeGreaterThanOrEqual(28);
    const playsBefore = first.plays();

    // The process is killed: no clean quit.
    const second = await startKiosk(shell);
    const state = second.player.getState();
    expect(ids(state.queue)).toBe('b c');
    expect(state.current?.id).toBe('b');
    expect(second.recovery.getState().notice).toBe(RECOVERED_NOTICE);
    expect(recoveredLine(second.recovery.getState().resumed!)).toBe(
      `jivelantern recovered queue=2 index=0 song=b position=${before.position.toFixed(1)} playing=true`,
    );
    expect(second.audio.loadedId).toBe('b');
    second.audio.loadMetadata(180);
    await settle();
    expect(second.audio.currentTime).toBe(before.position);
    expect(second.audio.sounding).toBe(true);
    expect(second.plays()).toEqual(playsBefore);
    second.recovery.dismissNotice();
    expect(second.recovery.getState()).toMatchObject({ notice: null, resumed: { currentIndex: 0 } });
  });

  it('waits for its music sources, and saves nothing over the session until they are ready', async () => {
    const shell = new FakeShell();
    await firstRunPlaying(shell, 'abc', 20);
    await settle(1000);
    const before = JSON.stringify(shell.session());

    const second = await startKiosk(shell, { connect: false });
    expect(second.waiting).toBe(true);
    await settle(5000);
    expect(second.player.getState().queue).toHaveLength(0);
    expect(second.recovery.getState().notice).toBeNull();
    expect(JSON.stringify(shell.session())).toBe(before);

    await second.connect();
    expect(ids(second.player.getState().queue)).toBe('a b c');
    expect(second.audio.loadedId).toBe('a');
    expect(second.recovery.getState().notice).toBe(RECOVERED_NOTICE);
  });

  it('resumes at once when the sources were ready before the saved session was read', async () => {
    const shell = new FakeShell();
    await firstRunPlaying(shell, 'ab', 20);
    await settle(1000);

    const second = await playerHarness();
    const recovery = new PlaybackRecovery(second.player, shell.start(), systemClock);
    recovery.sourcesReady();
    expect(await recovery.start()).toBe(false);
    await settle();
    expect(ids(second.player.getState().queue)).toBe('a b');
    expect(recovery.getState().notice).toBe(RECOVERED_NOTICE);
  });

  it('tries the resumed song again when its source does not answer yet, and plays it from its position', async () => {
    const shell = new FakeShell();
    await firstRunPlaying(shell, 'abc', 20);
    await settle(1000);
    const { position } = stored(shell);

    const second = await startKiosk(shell, { connect: false });
    second.audio.unreachable = true;
    await second.connect();
    expect(second.audio.sounding).toBe(false);
    expect(second.player.getState().current?.id).toBe('a');

    second.audio.unreachable = false;
    await settle(RETRY_FIRST_MS);
    expect(ids(second.player.getState().queue)).toBe('a b c');
    expect(second.audio.loadedId).toBe('a');
    second.audio.loadMetadata(180);
    await settle();
    expect(second.audio.sounding).toBe(true);
    expect(second.audio.currentTime).toBe(position);
    await settle(1000);
    expect(stored(shell)).toMatchObject({ currentIndex: 0, playing: true, position });
  });

  it('skips a resumed song that still fails after its retries, as any failed song', async () => {
    const shell = new FakeShell();
    await firstRunPlaying(shell, 'abc', 20);
    await settle(1000);

    const second = await startKiosk(shell, { connect: false });
    second.audio.broken.add('a');
    await second.connect();
    await settle(RETRY_FIRST_MS * (2 ** RESUMED_SONG_RETRIES - 1) - 1);
    expect(second.player.getState().current?.id).toBe('a');
    await settle(1);
    expect(second.player.getState().current?.id).toBe('b');
    expect(second.audio.sounding).toBe(true);
  });

  it('comes back paused where a paused song was, and plays on from there', async () => {
    const shell = new FakeShell();
    const first = await firstRunPlaying(shell, 'ab', 12);
    first.player.togglePlay();
    await settle(1000);
    expect(stored(shell)).toMatchObject({ playing: false, currentIndex: 0 });

    const second = await startKiosk(shell);
    second.audio.loadMetadata(180);
    await settle();
    expect(second.player.getState()).toMatchObject({ isPlaying: false, currentTime: 12 });
    expect(second.audio.sounding).toBe(false);
    second.player.togglePlay();
    await settle();
    expect(second.audio.sounding).toBe(true);
    expect(second.audio.currentTime).toBe(12);
  });

  // The sources' cross-origin probe answers at any moment of the resumed song's start; a new mode
  // sets the element's source again once the song is in it.
  it.each<[string, 'before connecting' | 'while loading' | 'after the seek', (string | null)[]]>([
    ['before the song is in the element', 'before connecting', ['anonymous']],
    ['before the element can seek', 'while loading', [null, 'anonymous']],
    ['after the song went to its position', 'after the seek', [null, 'anonymous']],
  ])('keeps its position when the cross-origin mode changes %s', async (_moment, when, modes) => {
    const shell = new FakeShell();
    await firstRunPlaying(shell, 'a', 20);
    await settle(1000);
    const { position } = stored(shell);

    const second = await startKiosk(shell, { connect: false });
    if (when === 'before connecting') second.player.setAudioCors(true);
    await second.connect();
    if (when === 'after the seek') {
      second.audio.loadMetadata(180);
      await settle();
    }
    second.player.setAudioCors(true);
    await settle(1000);
    expect(stored(shell)).toMatchObject({ currentIndex: 0, position, playing: true });
    second.audio.loadMetadata(180);
    await settle();
    expect(second.audio.sources.map((s) => s.crossOrigin)).toEqual(modes);
    expect(second.audio.currentTime).toBe(position);
  });

  it('keeps its position when the resumed song stalls after going there and is re-opened', async () => {
    const shell = new FakeShell();
    await firstRunPlaying(shell, 'ab', 20);
    await settle(1000);
    const { position } = stored(shell);

    const second = await startKiosk(shell);
    second.audio.loadMetadata(180);
    await settle();
    expect(second.audio.currentTime).toBe(position);
    // The stream stops moving: the watchdog opens it again.
    await settle(12000);
    expect(second.audio.sources).toHaveLength(2);
    await settle(1000);
    expect(stored(shell)).toMatchObject({ currentIndex: 0, position });
    second.audio.loadMetadata(180);
    await settle();
    expect(second.audio.currentTime).toBe(position);
  });

  it('keeps the Auto DJ latch', async () => {
    const shell = new FakeShell();
    const pool = songs('pq');
    const first = await startKiosk(shell, { pool, prefs: { autoDj: true } });
    first.player.startParty();
    await settle(1000);
    expect(stored(shell).autoDj).toBe(true);

    const second = await startKiosk(shell, { pool, prefs: { autoDj: false } });
    expect(second.player.getState().autoDj).toBe(true);
  });

  it('neither charges the song it resumes again nor loses the credits banked', async () => {
    const shell = new FakeShell();
    const paid = { creditSystem: true, creditSongsPerCredit: 1, crossfade: false };
    const first = await firstRunPlaying(shell, 'ab', 5, { prefs: paid, bank: 3 });
    const credits = () => second.credits.getState().credits;
    await settle(1000);
    expect(first.credits.getState().credits).toMatchObject({ coins: 3, bank: 2, songs: 1 });

    // The credits live in their own store; the second run reads them from there.
    const second = await startKiosk(shell, { prefs: paid });
    second.audio.loadMetadata(180);
    await settle();
    expect(second.audio.sounding).toBe(true);
    expect(credits()).toMatchObject({ coins: 3, bank: 2, songs: 1 });

    second.audio.finish();
    await settle();
    expect(second.player.getState().current?.id).toBe('b');
    expect(credits()).toMatchObject({ coins: 3, bank: 1, songs: 2 });
  });
});

describe('a kiosk that quit cleanly', () => {
  it('starts empty, and an old session never comes back after a later crash', async () => {
    const shell = new FakeShell();
    const first = await startKiosk(shell);
    first.player.playQueue(songs('abc'));
    await settle(1000);
    shell.quit();

    const second = await startKiosk(shell);
    expect(second.player.getState().queue).toHaveLength(0);
    expect(second.recovery.getState().notice).toBeNull();
    await settle(1000);

    // The second run crashes with nothing queued.
    const third = await startKiosk(shell);
    expect(third.player.getState().queue).toHaveLength(0);
    expect(third.recovery.getState().notice).toBeNull();
  });
});

describe('saving', () => {
  it('saves a change within a second, and the position of a playing song alone every few seconds', async () => {
    const shell = new FakeShell();
    const kiosk = await startKiosk(shell);
    expect(shell.saves).toBe(0);
    kiosk.player.playQueue(songs('ab'));
    kiosk.player.addToQueue(song('c'));
    await settle(1000);
    expect(ids(stored(shell).queue)).toBe('a b c');

    kiosk.audio.loadMetadata(180);
    const savesBefore = shell.saves;
    for (let at = 0; at <= 60; at += 0.25) {
      kiosk.audio.advanceTo(at);
      await settle(250);
      expect(at - stored(shell).position).toBeLessThan(3);
    }
    // The queue is written again only when something but the position changed (here: playing).
    expect(shell.saves - savesBefore).toBeLessThanOrEqual(2);
    expect(shell.positionSaves).toBeGreaterThanOrEqual(20);
    expect(shell.positionSaves).toBeLessThanOrEqual(31);

    kiosk.player.next();
    await settle(1000);
    expect(ids(stored(shell).queue)).toBe('b c');
    expect(stored(shell).position).toBeLessThan(1);
  });

  it('leaves the player working when the shell does not answer', async () => {
    const shell = new FakeShell();
    shell.failing = true;
    const kiosk = await startKiosk(shell);
    kiosk.player.playQueue(songs('a'));
    await settle(1000);
    expect(kiosk.audio.sounding).toBe(true);
    expect(kiosk.recovery.getState().notice).toBeNull();
  });

  it('starts empty from a session file that holds nothing usable', async () => {
    const shell = new FakeShell();
    shell.start();
    shell.file = JSON.stringify({ queue: [{ id: 1 }], currentIndex: 0, playing: true });
    const kiosk = await startKiosk(shell);
    expect(kiosk.player.getState().queue).toHaveLength(0);
    expect(kiosk.recovery.getState().notice).toBeNull();
  });
});
