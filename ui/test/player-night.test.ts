// A night at the venue, simulated: random sequences of what happens around the player (songs
// playing out, guests adding, removing and pressing buttons, the operator choosing albums, coins,
// the music server going away for minutes, radio in between) on a fake clock and a fake element,
// with the rules that must hold after every step.
//
// The normal run uses a fixed seed. By hand: NIGHT_SEED=<n> NIGHT_RUNS=<n> npx vitest run test/player-night.test.ts
// A failure prints the seed and the shrunk sequence of steps.

import fc from 'fast-check';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Song } from '../src/engine/types';
import { playerHarness, song } from './player-fakes';

const SEED = Number(process.env.NIGHT_SEED ?? 20261215);
const RUNS = Number(process.env.NIGHT_RUNS ?? 150);
const STEP_MS = 250;

type Step =
  | { kind: 'guest-add'; count: number }
  | { kind: 'play-album'; count: number; start: number }
  | { kind: 'add-and-play'; count: number }
  | { kind: 'play-row'; row: number }
  | { kind: 'remove-row'; row: number }
  | { kind: 'next' | 'prev' | 'play-pause' | 'party' | 'clear' | 'mute' | 'repeat' | 'shuffle' }
  | { kind: 'volume'; level: number }
  | { kind: 'coin' }
  | { kind: 'server'; up: boolean }
  | { kind: 'break-row'; row: number }
  | { kind: 'latency'; ms: number }
  | { kind: 'end-early' }
  | { kind: 'stall'; on: boolean }
  | { kind: 'radio'; on: boolean }
  | { kind: 'wait'; ms: number };

const row = fc.nat(12);
const stepArb: fc.Arbitrary<Step> = fc.oneof(
  { weight: 6, arbitrary: fc.record({ kind: fc.constant('guest-add' as const), count: fc.integer({ min: 1, max: 3 }) }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('play-album' as const), count: fc.integer({ min: 1, max: 4 }), start: fc.nat(3) }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('add-and-play' as const), count: fc.integer({ min: 1, max: 3 }) }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('play-row' as const), row }) },
  { weight: 3, arbitrary: fc.record({ kind: fc.constant('remove-row' as const), row }) },
  { weight: 8, arbitrary: fc.record({ kind: fc.constantFrom('next' as const, 'prev' as const, 'play-pause' as const, 'party' as const) }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constantFrom('clear' as const, 'mute' as const, 'repeat' as const, 'shuffle' as const) }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('volume' as const), level: fc.double({ min: 0, max: 1, noNaN: true }) }) },
  { weight: 3, arbitrary: fc.record({ kind: fc.constant('coin' as const) }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('server' as const), up: fc.boolean() }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('break-row' as const), row }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('latency' as const), ms: fc.constantFrom(0, 150, 900) }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('end-early' as const) }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('stall' as const), on: fc.boolean() }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('radio' as const), on: fc.boolean() }) },
  {
    weight: 14,
    arbitrary: fc.record({
      kind: fc.constant('wait' as const),
      ms: fc.oneof(fc.integer({ min: 50, max: 3000 }), fc.integer({ min: 10_000, max: 120_000 })),
    }),
  },
);

const setupArb = fc.record({
  crossfade: fc.boolean(),
  crossfadeSec: fc.integer({ min: 1, max: 10 }),
  paid: fc.boolean(),
  songsPerCredit: fc.integer({ min: 1, max: 3 }),
  bank: fc.nat(3),
  autoDj: fc.boolean(),
  poolSize: fc.nat(4),
  songSeconds: fc.integer({ min: 6, max: 40 }),
  randomSeed: fc.nat(),
  latencyMs: fc.constantFrom(0, 150, 600),
});

/** A small deterministic generator (mulberry32) for the player's shuffles and picks. */
function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

type Setup = typeof setupArb extends fc.Arbitrary<infer T> ? T : never;

const station = { id: 'st', name: 'Station', url: 'http://radio.test/live', genre: 'Pop' };

async function night(setup: Setup, steps: Step[]): Promise<void> {
  localStorage.clear();
  vi.clearAllTimers();
  const pool = Array.from({ length: setup.poolSize }, (_, i) => song(`pool${i}`));
  const h = await playerHarness({
    prefs: {
      crossfade: setup.crossfade,
      crossfadeSec: setup.crossfadeSec,
      creditSystem: setup.paid,
      creditSongsPerCredit: setup.songsPerCredit,
      autoDj: setup.autoDj,
    },
    bank: setup.bank,
    pool,
    random: seededRandom(setup.randomSeed),
  });
  const { player, audio, credits } = h;
  audio.latencyMs = setup.latencyMs;

  // What the night did: songs people queued, and the songs they themselves took away.
  let next = 0;
  const queued = new Map<string, Song>();
  const takenAway = new Set<string>();
  const brokeOff = new Set<string>();
  const fresh = (count: number) => Array.from({ length: count }, () => song(`s${++next}`));
  const queue = (songs: Song[]) => songs.forEach((s) => queued.set(s.id, s));
  const state = () => player.getState();
  const rowOf = (n: number) => (state().queue.length > 0 ? n % state().queue.length : 0);

  // Charges: each must come while a song sounds, with credits banked unless it is a free pick.
  let charges = 0;
  const charged: string[] = [];
  const spend = credits.spend.bind(credits);
  const recordSong = credits.recordSong.bind(credits);
  let spent = false;
  credits.spend = (amount?: number) => {
    expect(credits.getState().credits.bank, 'a credit spent from an empty bank').toBeGreaterThan(0);
    spent = true;
    spend(amount);
  };
  credits.recordSong = () => {
    const id = state().current?.id;
    expect(audio.sounding && id !== undefined && audio.loadedId === id, 'a song charged that does not sound').toBe(true);
    // Only Auto DJ's own picks may start with an empty bank.
    if (!spent && !id!.startsWith('pool')) expect(credits.getState().credits.bank, `${id} started at bank 0`).toBeGreaterThan(0);
    spent = false;
    charges++;
    charged.push(id!);
    recordSong();
  };

  let stalled = false;
  /** Time passes; a sounding element moves through its song and ends it. */
  async function wait(ms: number) {
    for (let left = ms; left > 0; left -= STEP_MS) {
      await vi.advanceTimersByTimeAsync(Math.min(STEP_MS, left));
      if (!audio.sounding || stalled) continue;
      if (audio.loadedId === null) {
        audio.advanceTo(audio.currentTime + STEP_MS / 1000);
        continue;
      }
      if (Number.isNaN(audio.duration)) audio.loadMetadata(setup.songSeconds);
      const at = audio.currentTime + Math.min(STEP_MS, left) / 1000;
      if (at >= audio.duration) audio.finish();
      else audio.advanceTo(at);
    }
    await vi.advanceTimersByTimeAsync(0);
  }

  const perform: Record<Step['kind'], (step: never) => void | Promise<void>> = {
    'guest-add': ({ count }: { count: number }) => {
      const songs = fresh(count);
      queue(songs);
      player.addToQueue(songs);
    },
    'play-album': ({ count, start }: { count: number; start: number }) => {
      const before = state().queue;
      const songs = fresh(count);
      player.playQueue(songs, start % count);
      if (state().queue.includes(songs[0])) {
        queue(songs);
        before.forEach((s) => takenAway.add(s.id));
      }
    },
    'add-and-play': ({ count }: { count: number }) => {
      const songs = fresh(count);
      player.addToQueueAndPlay(songs);
      if (state().queue.includes(songs[0])) queue(songs);
    },
    'play-row': ({ row: n }: { row: number }) => player.playFromIndex(rowOf(n)),
    'remove-row': ({ row: n }: { row: number }) => {
      const target = state().queue[rowOf(n)];
      if (target) takenAway.add(target.id);
      player.removeFromQueue(rowOf(n));
    },
    next: () => {
      // Next takes away the song current now (at once, or after its short fade).
      const current = state().current;
      if (current) takenAway.add(current.id);
      player.next();
    },
    prev: () => player.prev(),
    'play-pause': () => player.togglePlay(),
    party: () => player.startParty(),
    clear: () => {
      state().queue.forEach((s) => takenAway.add(s.id));
      player.clearQueue();
    },
    mute: () => player.toggleMute(),
    repeat: () => player.cycleRepeat(),
    shuffle: () => player.toggleShuffle(),
    volume: ({ level }: { level: number }) => player.setVolume(level),
    coin: () => credits.pulse(1),
    server: ({ up }: { up: boolean }) => {
      audio.unreachable = !up;
      // A stream that plays when the server goes away breaks off.
      if (!up && audio.sounding && audio.loadedId !== null) {
        brokeOff.add(audio.loadedId);
        audio.fail(2);
      }
    },
    'break-row': ({ row: n }: { row: number }) => {
      const target = state().queue[rowOf(n)];
      if (target) audio.broken.add(target.id);
    },
    latency: ({ ms }: { ms: number }) => void (audio.latencyMs = ms),
    'end-early': () => {
      if (audio.sounding && audio.loadedId !== null) {
        if (Number.isNaN(audio.duration)) audio.loadMetadata(setup.songSeconds);
        audio.finish();
      }
    },
    stall: ({ on }: { on: boolean }) => void (stalled = on),
    radio: ({ on }: { on: boolean }) => {
      if (on) player.playRadio(station);
      else if (state().radio) player.stopRadio();
    },
    wait: ({ ms }: { ms: number }) => wait(ms),
  };

  const check = (step: Step, loadsBefore: number, holdingBefore: boolean) => {
    const s = state();
    const where = `after ${JSON.stringify(step)}`;
    // Sound: a sounding, unmuted element is at the set volume, or a fade is taking it somewhere.
    if (audio.sounding && !s.muted && !player.fading) {
      expect(audio.volume, `volume ${where}`).toBe(s.volume);
    }
    // Songs: every queued song is still queued, played to its end, or was taken away by a person;
    // or it failed on its own (a broken file, or a stream that broke off while others went on).
    const inQueue = new Set(s.queue.map((q) => q.id));
    for (const id of queued.keys()) {
      const kept = inQueue.has(id) || audio.finished.has(id) || takenAway.has(id) || audio.broken.has(id) || brokeOff.has(id);
      expect(kept, `song ${id} dropped ${where}`).toBe(true);
    }
    // Coins: the bank never goes below 0; each new paid start sounded is charged once.
    expect(credits.getState().credits.bank).toBeGreaterThanOrEqual(0);
    if (setup.paid) {
      let expected = 0;
      let last: string | undefined;
      for (const id of audio.sounded) {
        if (id.startsWith('http') || id === last) continue;
        expected++;
        last = id;
      }
      expect(charges, `charges ${where}`).toBe(expected);
    } else {
      expect(charges).toBe(0);
    }
    // No loop: a hold retries at most once per 2 s of waiting; nothing reloads in a storm.
    const loads = audio.sources.length - loadsBefore;
    const waited = step.kind === 'wait' ? step.ms : 0;
    if (holdingBefore && s.sourceUnreachable && step.kind === 'wait') {
      expect(loads, `retries ${where}`).toBeLessThanOrEqual(1 + Math.floor(waited / 2000));
    }
    expect(loads, `loads ${where}`).toBeLessThanOrEqual(6 + Math.floor(waited / 1000));
    // The position is consistent.
    expect(s.current).toBe(s.currentIndex >= 0 ? s.queue[s.currentIndex] : null);
  };

  for (const step of steps) {
    const loadsBefore = audio.sources.length;
    const holdingBefore = state().sourceUnreachable;
    await perform[step.kind](step as never);
    await vi.advanceTimersByTimeAsync(0);
    check(step, loadsBefore, holdingBefore);
  }
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('a night at the venue', () => {
  it('keeps the sound, the songs and the coins right through random nights', async () => {
    await fc.assert(
      fc.asyncProperty(setupArb, fc.array(stepArb, { minLength: 10, maxLength: 80 }), (setup, steps) => night(setup, steps)),
      { seed: SEED, numRuns: RUNS, verbose: 1 },
    );
  }, 600_000);
});
