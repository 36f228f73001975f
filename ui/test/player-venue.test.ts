// The player through the faults a venue runs into: queues running out while fading, taps during a
// skip, a music server that goes away, an empty bank, and Auto DJ taking over.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Song } from '../src/engine/types';
import { playerHarness, settle, song } from './player-fakes';

const ids = (songs: readonly { id: string }[]) => songs.map((s) => s.id).join(' ');
const songs = (letters: string) => letters.split('').map((id) => song(id));
const loads = (h: { audio: { sources: { src: string }[] } }) => h.audio.sources.map((s) => new URL(s.src).searchParams.get('id'));

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('jl:prefs', JSON.stringify({ volume: 0.6 }));
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

const crossfade = { crossfade: true, crossfadeSec: 2 };

describe('the volume after the music stopped', () => {
  it.each([
    ['the last song faded out and ended', () => {}],
    ['the next song could not start after the fade', (h: Awaited<ReturnType<typeof playerHarness>>) => (h.audio.refusePlay = true)],
  ])('Play sounds at the set volume when %s', async (_name, breakNext) => {
    const h = await playerHarness({ prefs: crossfade });
    h.player.playQueue(songs('ab'));
    await settle();
    h.player.next();
    await settle(400);
    h.audio.loadMetadata(10);
    h.audio.advanceTo(8.5);
    await settle(2000);
    expect(h.audio.volume).toBe(0);

    breakNext(h);
    h.audio.finish();
    await settle();
    expect(h.player.getState().isPlaying).toBe(false);
    h.audio.refusePlay = false;
    h.player.togglePlay();
    await settle();

    expect(h.player.getState().isPlaying).toBe(true);
    expect(h.audio.volume).toBe(0.6);
  });
});

describe('the volume after a stall', () => {
  it('is back at the set volume when the watchdog gives up on a song that was to fade in', async () => {
    const h = await playerHarness({ prefs: crossfade });
    h.player.playQueue(songs('ab'));
    await settle();
    h.audio.loadMetadata(10);
    h.audio.advanceTo(8.5);
    await settle(2000);
    // The next song connects but never sounds.
    h.audio.latencyMs = 10 ** 9;
    h.audio.finish();
    await settle();
    expect(h.audio.loadedId).toBe('b');
    expect(h.audio.volume).toBe(0);

    await settle(4 * 32_000);
    expect(h.player.getState().isPlaying).toBe(false);
    expect(h.audio.volume).toBe(0.6);
  });
});

describe('a pending skip', () => {
  it.each([
    ['a new album', (h: Awaited<ReturnType<typeof playerHarness>>) => h.player.playQueue(songs('xy')), 'x', 'x y'],
    ['a queue row', (h: Awaited<ReturnType<typeof playerHarness>>) => h.player.playFromIndex(1), 'b', 'a b c'],
    ['an added album', (h: Awaited<ReturnType<typeof playerHarness>>) => h.player.addToQueueAndPlay(songs('xy')), 'x', 'a b c x y'],
  ])('is dropped when %s is chosen during the skip fade', async (_name, choose, current, queue) => {
    const h = await playerHarness({ prefs: crossfade });
    h.player.playQueue(songs('abc'));
    await settle();
    h.player.next();
    await settle(100);
    h.audio.latencyMs = 500;
    choose(h);
    await settle(1000);

    expect(h.player.getState().current?.id).toBe(current);
    expect(ids(h.player.getState().queue)).toBe(queue);
    expect(h.audio.loadedId).toBe(current);
    await settle(3000);
    expect(h.audio.volume).toBe(0.6);
  });

  it('Next during the end fade skips at once, and the next song fades in', async () => {
    const h = await playerHarness({ prefs: { crossfade: true, crossfadeSec: 10 } });
    h.player.playQueue(songs('ab'));
    await settle();
    h.audio.loadMetadata(100);
    h.audio.advanceTo(92);
    await settle(1000);
    h.player.next();
    await settle();

    expect(h.audio.loadedId).toBe('b');
    expect(ids(h.player.getState().queue)).toBe('b');
    await settle(10_000);
    expect(h.audio.volume).toBe(0.6);
  });
});

describe('a music server that is down', () => {
  it('holds after three failures in a row, keeps the queue, retries with a growing delay and resumes', async () => {
    const h = await playerHarness();
    h.audio.unreachable = true;
    h.player.playQueue(songs('abcde'));
    await settle();

    expect(ids(h.player.getState().queue)).toBe('c a b d e');
    expect(h.player.getState()).toMatchObject({ current: { id: 'c' }, isPlaying: false, sourceUnreachable: true });
    expect(loads(h)).toEqual(['a', 'b', 'c']);

    // Retries of the current song after 2, 4, 8, 16, 32, 60, 60 s: one per step.
    const retriesAt: number[] = [];
    for (let second = 1; second <= 182; second++) {
      const before = h.audio.sources.length;
      await settle(1000);
      if (h.audio.sources.length > before) retriesAt.push(second);
    }
    expect(retriesAt).toEqual([2, 6, 14, 30, 62, 122, 182]);

    h.audio.unreachable = false;
    await settle(60_000);
    expect(h.player.getState()).toMatchObject({ current: { id: 'c' }, isPlaying: true, sourceUnreachable: false });
    expect(ids(h.player.getState().queue)).toBe('c a b d e');
  });

  it('keeps the songs that failed when the queue runs out before the limit', async () => {
    const h = await playerHarness();
    h.audio.unreachable = true;
    h.player.playQueue(songs('ab'));
    await settle();
    expect(ids(h.player.getState().queue)).toBe('b a');
    expect(h.player.getState()).toMatchObject({ current: { id: 'b' }, isPlaying: false });
  });

  it('skips a song that fails on its own while the others play', async () => {
    const h = await playerHarness();
    h.audio.broken.add('a');
    h.player.playQueue(songs('abc'));
    await settle();
    expect(ids(h.player.getState().queue)).toBe('b c');
    expect(h.player.getState()).toMatchObject({ current: { id: 'b' }, isPlaying: true, sourceUnreachable: false });
  });

  it('stops Auto DJ from picking and failing in a loop', async () => {
    const pool = songs('pqrstuvw');
    const h = await playerHarness({ pool, random: () => 0 });
    h.player.playQueue(songs('a'));
    await settle();
    h.audio.unreachable = true;
    h.audio.finish();
    await settle(60_000);

    expect(h.audio.sources.length).toBeLessThanOrEqual(1 + 3 + 5);
    expect(h.player.getState().sourceUnreachable).toBe(true);
    // Three picks failed (the first pick was picked again third); both stay queued.
    expect(ids(h.player.getState().queue)).toBe('p q');
  });

  it('ends the hold when a person chooses what to play, and holds again at the next failure', async () => {
    const h = await playerHarness();
    h.audio.unreachable = true;
    h.player.playQueue(songs('abc'));
    await settle();
    expect(h.player.getState().sourceUnreachable).toBe(true);

    h.player.playQueue(songs('xyz'));
    await settle();
    expect(loads(h).slice(3)).toEqual(['x']);
    expect(h.player.getState()).toMatchObject({ current: { id: 'x' }, sourceUnreachable: true });
    expect(ids(h.player.getState().queue)).toBe('x y z');
  });
});

describe('charging in paid coin-op mode', () => {
  const paid = { creditSystem: true, creditSongsPerCredit: 1, crossfade: false };
  const bank = (h: Awaited<ReturnType<typeof playerHarness>>) => h.credits.getState().credits.bank;

  it('charges a song when it sounds, never one whose stream does not open', async () => {
    const h = await playerHarness({ prefs: paid, bank: 3 });
    h.audio.unreachable = true;
    h.player.playQueue(songs('abcd'));
    await settle();
    expect(bank(h)).toBe(3);
    expect(h.credits.getState().credits.songs).toBe(0);

    h.audio.unreachable = false;
    await settle(2000);
    expect(h.player.getState()).toMatchObject({ current: { id: 'c' }, isPlaying: true });
    expect(bank(h)).toBe(2);
    expect(h.credits.getState().credits.songs).toBe(1);

    // A stall re-open of the same song is not a new start.
    await settle(12_000);
    expect(bank(h)).toBe(2);
  });

  it('keeps an Auto DJ pick free when it only sounds on a retry after an outage', async () => {
    const h = await playerHarness({ prefs: paid, bank: 1, pool: songs('pq') });
    h.player.playQueue(songs('a'));
    await settle();
    expect(bank(h)).toBe(0);
    h.audio.unreachable = true;
    h.audio.finish();
    await settle();
    expect(h.player.getState().sourceUnreachable).toBe(true);
    h.audio.unreachable = false;
    await settle(2000);
    expect(h.player.getState()).toMatchObject({ isPlaying: true, sourceUnreachable: false });
    expect(h.credits.getState().credits).toMatchObject({ bank: 0, songs: 2 });
  });

  it.each([
    ['Play on a waiting queue', (h: Awaited<ReturnType<typeof playerHarness>>) => {
      h.player.addToQueue(songs('ab'));
      h.player.togglePlay();
    }],
    ['removing the current row', (h: Awaited<ReturnType<typeof playerHarness>>) => {
      h.player.playQueue(songs('ab'));
      return settle().then(() => h.player.removeFromQueue(0));
    }],
    ['a guest Next on the current row', (h: Awaited<ReturnType<typeof playerHarness>>) => {
      h.player.playQueue(songs('ab'));
      return settle().then(() => h.player.next());
    }],
  ])('starts nothing at bank 0: %s', async (_name, act) => {
    const h = await playerHarness({ prefs: paid, bank: 1 });
    if (_name === 'Play on a waiting queue') h.credits.spend(1);
    await act(h);
    await settle();

    expect(bank(h)).toBe(0);
    expect(loads(h).filter((id) => id === 'b')).toEqual([]);
    expect(h.credits.getState().notice).toBe('Insert coin to play');
  });
});

describe('nothing queued is dropped by the player itself', () => {
  it('Auto DJ takes over after the last song and keeps the songs queued before it', async () => {
    const h = await playerHarness({ pool: songs('p') });
    h.player.playQueue(songs('abc'), 2);
    await settle();
    h.audio.finish();
    await settle();
    expect(ids(h.player.getState().queue)).toBe('a b p');
    expect(h.player.getState().current?.id).toBe('p');
  });

  it('a random album for "start the party" follows the songs guests added while it loaded', async () => {
    const album = { id: 'r1', name: 'Random', song: [song('r1'), song('r2')] };
    const h = await playerHarness({ serverBodies: { getAlbumList2: { albumList2: { album: [album] } }, getAlbum: { album } } });
    h.player.startParty();
    const guest: Song = song('g');
    h.player.addToQueue(guest);
    await settle();

    expect(ids(h.player.getState().queue)).toBe('g r1 r2');
    expect(h.player.getState().current?.id).toBe('g');
  });
});

describe('radio in between', () => {
  const station = { id: 'st1', name: 'Station', url: 'http://radio.test/live', genre: 'Pop' };

  it('clearing the queue while a station plays leaves the station playing', async () => {
    const h = await playerHarness();
    h.player.playQueue(songs('ab'));
    await settle();
    h.player.playRadio(station);
    await settle();
    h.player.clearQueue();
    await settle();
    expect(h.player.getState()).toMatchObject({ queue: [], radio: station, isPlaying: true });
    expect(h.audio.paused).toBe(false);
    expect(h.audio.src).toContain('radio.test');
  });

  it('a station chosen while the music source is unreachable is not cut off by the retries', async () => {
    const h = await playerHarness();
    h.audio.unreachable = true;
    h.player.playQueue(songs('abc'));
    await settle();
    expect(h.player.getState().sourceUnreachable).toBe(true);
    h.audio.unreachable = false;
    h.player.playRadio(station);
    // Past the first retries (the fake station never moves on, so the stall watchdog would act later).
    await settle(10_000);
    expect(h.player.getState()).toMatchObject({ radio: station, isPlaying: true, sourceUnreachable: false });
    expect(ids(h.player.getState().queue)).toBe('c a b');
  });

  it('a station whose stream keeps ending reconnects with a growing delay, then says it is unavailable', async () => {
    const h = await playerHarness();
    h.player.playRadio(station);
    await settle();
    const connectsAt: number[] = [];
    for (let ms = 0; ms < 10_000; ms += 100) {
      if (h.audio.sounding) h.audio.finish();
      const before = h.audio.sources.length;
      await settle(100);
      if (h.audio.sources.length > before) connectsAt.push(ms + 100);
    }
    expect(connectsAt).toEqual([500, 1500, 3000]);
    expect(h.player.getState()).toMatchObject({ radioError: 'Station unavailable. Its stream keeps ending.', reconnecting: false });
  });
});

describe('at closing time', () => {
  it.each([
    ['the next song waits, loaded, for the operator', 'off', 'a b c', 0, [], 'b c', 'b'],
    ['repeat one does not play the song again', 'one', 'a b', 0, [], 'b', 'b'],
    ['repeat all does not go round', 'all', 'a b', 1, [], 'a b', 'b'],
    ['Auto DJ picks nothing', 'off', 'a', 0, songs('p'), 'a', 'a'],
  ])('%s', async (_name, repeat, queue, start, pool, after, current) => {
    localStorage.setItem('jl:prefs', JSON.stringify({ volume: 0.6, repeat }));
    let closed = false;
    const h = await playerHarness({ pool, player: { closed: () => closed } });
    h.player.playQueue(songs(queue.replaceAll(' ', '')), start);
    await settle();
    h.audio.loadMetadata(100);
    closed = true;
    h.audio.finish();
    await settle(1000);

    expect(ids(h.player.getState().queue)).toBe(after);
    expect(h.player.getState().current?.id).toBe(current);
    expect(h.player.getState().isPlaying).toBe(false);
    expect(h.audio.paused).toBe(true);
  });

  it('the song that waited plays when the operator opens again', async () => {
    let closed = true;
    const h = await playerHarness({ player: { closed: () => closed } });
    h.player.playQueue(songs('ab'));
    await settle();
    h.audio.finish();
    await settle();
    expect(h.audio.loadedId).toBe('b');
    expect(h.player.getState().isPlaying).toBe(false);

    closed = false;
    h.player.togglePlay();
    await settle();
    expect(h.player.getState()).toMatchObject({ isPlaying: true, currentIndex: 0 });
    expect(h.audio.loadedId).toBe('b');
  });
});
