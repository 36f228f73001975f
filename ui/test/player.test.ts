import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AudioTap } from '../src/engine/audio-graph';
import { useStore, useStoreSelector } from '../src/hooks/store';
import { RADIO_UNREACHABLE, RADIO_UNSUPPORTED, parseStoredSettings } from '../src/engine/player';
import { LocalLibraryClient } from '../src/engine/sources/local';
import { LOCAL_BASE, localSong, playerHarness, settle, song } from './player-fakes';

const ids = (songs: readonly { id: string }[]) => songs.map((s) => s.id).join(' ');
const station = { id: 'st1', name: 'Station', url: 'http://radio.test/live', genre: 'Pop' };

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('starting songs', () => {
  it('plays the chosen song of a new queue, records its first play and scrobbles it', async () => {
    const h = await playerHarness();
    h.player.playQueue([song('a'), song('b')], 1);
    await settle();

    expect(h.player.getState()).toMatchObject({ currentIndex: 1, isPlaying: true });
    expect(h.audio.loadedId).toBe('b');
    expect(h.audio.src.startsWith('http://music.test/rest/stream?')).toBe(true);
    expect(h.plays()).toEqual({ 'al-b': 1 });
    const scrobble = h.server.calls.find((url) => url.pathname.endsWith('/scrobble'))!;
    expect(scrobble.searchParams.get('id')).toBe('b');
    expect(scrobble.searchParams.get('submission')).toBe('true');

    // Restarting the same song is not a new play.
    h.player.playFromIndex(1);
    await settle();
    expect(h.audio.sources).toHaveLength(2);
    expect(h.plays()).toEqual({ 'al-b': 1 });
  });

  it('streams local songs from the local server and never scrobbles them', async () => {
    const h = await playerHarness();
    h.player.playQueue([localSong('l1')]);
    await settle();

    expect(h.audio.src).toBe(`${LOCAL_BASE}/stream?id=l1`);
    expect(h.plays()).toEqual({ 'al-l1': 1 });
    expect(h.server.methods()).not.toContain('scrobble');
  });

  it('lets a newer load win over an older one still resolving its address', async () => {
    let answer: (info: unknown) => void = () => {};
    const slowLocal = new LocalLibraryClient({
      pageBase: () => '',
      bridge: { isNative: () => true, invoke: <T,>() => new Promise<T>((resolve) => (answer = resolve as never)) },
    });
    const h = await playerHarness();
    h.player.setLocalClient(slowLocal);
    h.player.playQueue([localSong('slow'), song('fast')]);
    h.player.playFromIndex(1);
    answer({ baseUrl: 'http://127.0.0.1:47002' });
    await settle();

    expect(h.audio.sources.map((s) => new URL(s.src).searchParams.get('id'))).toEqual(['fast']);
    expect(h.player.getState().current?.id).toBe('fast');
  });

  it('leaves a song that cannot start current and not playing', async () => {
    const h = await playerHarness();
    h.audio.refusePlay = true;
    h.player.playQueue([song('a')]);
    await settle();
    expect(h.player.getState()).toMatchObject({ isPlaying: false, currentIndex: 0 });
  });
});

describe('when a song ends', () => {
  it.each([
    ['off: the finished song leaves the queue', 'off', 'a b c', 0, 'b c', 'b', true],
    ['off: the last song stops and stays', 'off', 'a b', 1, 'a b', 'b', false],
    ['all: the next entry becomes current', 'all', 'a b c', 0, 'a b c', 'b', true],
    ['all: past the end it wraps to the first', 'all', 'a b c', 2, 'a b c', 'a', true],
    ['all: a one-song queue restarts the song', 'all', 'a', 0, 'a', 'a', true],
    ['one: the song plays again', 'one', 'a b', 0, 'a b', 'a', true],
  ])('%s', async (_name, repeat, queue, start, after, current, playing) => {
    localStorage.setItem('jl:prefs', JSON.stringify({ repeat }));
    const h = await playerHarness();
    h.player.playQueue(queue.split(' ').map((id) => song(id)), start);
    await settle();
    h.audio.loadMetadata(100);
    h.audio.finish();
    await settle();

    expect(ids(h.player.getState().queue)).toBe(after);
    expect(h.player.getState().current?.id).toBe(current);
    expect(h.audio.loadedId).toBe(current);
    expect(h.player.getState().isPlaying).toBe(playing);
  });
});

describe('Auto DJ', () => {
  it('continues with a starred song that is not queued when the queue runs out', async () => {
    const h = await playerHarness({ pool: [song('a'), song('p'), song('q')], random: () => 0.99 });
    h.player.playQueue([song('a')]);
    await settle();
    h.audio.finish();
    await settle();
    expect(ids(h.player.getState().queue)).toBe('q');

    // With every starred song queued, any of them will do.
    await h.favorites.toggleStarSong(song('a'));
    await h.favorites.toggleStarSong(song('p'));
    h.audio.finish();
    await settle();
    expect(ids(h.player.getState().queue)).toBe('q');
    expect(h.audio.sources).toHaveLength(3);
    expect(h.plays()).toEqual({ 'al-a': 1, 'al-q': 1 });
  });

  it.each([
    ['without Auto DJ, Next on the last song does nothing', [], 'a b', 'b'],
    ['with Auto DJ, Next replaces the last song by a pool song not queued', ['a', 'b', 'p'], 'a p', 'p'],
  ])('%s', async (_name, pool, after, current) => {
    const h = await playerHarness({ pool: pool.map((id) => song(id)), prefs: { crossfade: false } });
    h.player.playQueue([song('a'), song('b')], 1);
    await settle();
    h.player.next();
    await settle();
    expect(ids(h.player.getState().queue)).toBe(after);
    expect(h.player.getState().currentIndex).toBe(1);
    expect(h.audio.loadedId).toBe(current);
  });

  it('stays off when the preference was off at start, until Play starts from the pool', async () => {
    const h = await playerHarness({ prefs: { autoDj: false }, pool: [song('p')] });
    h.prefs.write({ ...h.prefs.read(), autoDj: true });
    h.player.addToQueue(song('a'));
    await settle();
    h.audio.finish();
    await settle();
    expect(h.player.getState()).toMatchObject({ autoDj: false, isPlaying: false });

    h.player.clearQueue();
    h.player.togglePlay();
    await settle();
    expect(h.player.getState()).toMatchObject({ autoDj: true, isPlaying: true });
    expect(ids(h.player.getState().queue)).toBe('p');
  });

  it('Play on an empty queue does nothing with the preference off', async () => {
    const h = await playerHarness({ prefs: { autoDj: false }, pool: [song('p')] });
    h.player.togglePlay();
    await settle();
    expect(h.player.getState().queue).toHaveLength(0);
    expect(h.audio.sources).toHaveLength(0);
  });
});

describe('paid coin-op mode', () => {
  const paid = { creditSystem: true, creditSongsPerCredit: 3, crossfade: false };

  it('spends one credit on every third song start, and refuses once the bank is empty', async () => {
    const h = await playerHarness({ prefs: paid, bank: 2 });
    h.player.playQueue('abcdefg'.split('').map((id) => song(id)));
    await settle();
    const banks = [h.credits.getState().credits.bank];
    for (let i = 0; i < 6; i++) {
      h.player.next();
      await settle();
      banks.push(h.credits.getState().credits.bank);
    }

    expect(banks).toEqual([2, 2, 1, 1, 1, 0, 0]);
    expect(h.credits.getState().credits.songs).toBe(6);
    expect(h.player.getState().current?.id).toBe('f');
    expect(h.credits.getState().notice).toBe('Insert coin to play');
  });

  it('lets an Auto DJ pick after the queue ran out spend nothing, but counts it as a played song', async () => {
    const h = await playerHarness({ prefs: { ...paid, creditSongsPerCredit: 1 }, bank: 3, pool: [song('p')] });
    h.player.playQueue([song('a')]);
    await settle();
    h.audio.finish();
    await settle();
    expect(h.player.getState().current?.id).toBe('p');
    expect(h.credits.getState().credits).toMatchObject({ bank: 2, songs: 2 });
  });

  it('refuses to start a queue with an empty bank', async () => {
    const h = await playerHarness({ prefs: paid });
    h.player.playQueue([song('a')]);
    await settle();
    expect(h.player.getState().queue).toHaveLength(0);
    expect(h.credits.getState().notice).toBe('Insert coin to play');
  });

  it('lets a song added to an empty queue wait for Play', async () => {
    const h = await playerHarness({ prefs: paid, bank: 1 });
    h.player.addToQueue([song('a'), song('b')]);
    await settle();
    expect(h.player.getState().currentIndex).toBe(-1);
    h.player.togglePlay();
    await settle();
    expect(h.player.getState()).toMatchObject({ currentIndex: 0, isPlaying: true });
  });

  it.each([
    ['free play: seek moves and Previous restarts the song', { creditSystem: false }, 30, 'b', 0],
    ['paid: seek is ignored and Previous goes to the previous entry', paid, 50, 'a', 0],
  ])('%s', async (_name, prefs, afterSeek, afterPrev, position) => {
    const h = await playerHarness({ prefs, bank: 5 });
    h.player.playQueue([song('a'), song('b')], 1);
    await settle();
    h.audio.advanceTo(50);
    h.player.seek(30);
    expect(h.audio.currentTime).toBe(afterSeek);
    h.audio.advanceTo(50);
    h.player.prev();
    await settle();
    expect(h.player.getState().current?.id).toBe(afterPrev);
    expect(h.audio.currentTime).toBe(position);
  });
});

describe('fades', () => {
  it('fades the ending song out over the time left and the next one in over the fade length', async () => {
    localStorage.setItem('jl:prefs', JSON.stringify({ volume: 0.5 }));
    const h = await playerHarness({ prefs: { crossfade: true, crossfadeSec: 2 } });
    h.player.playQueue([song('a'), song('b')]);
    await settle();
    h.audio.loadMetadata(10);
    h.audio.advanceTo(7.5);
    await settle(200);
    expect(h.audio.volume).toBe(0.5);

    h.audio.advanceTo(8.5);
    await settle(760);
    expect(h.audio.volume).toBeCloseTo(0.25, 1);
    await settle(800);
    expect(h.audio.volume).toBe(0);

    h.audio.finish();
    await settle();
    expect(h.audio.loadedId).toBe('b');
    expect(h.audio.volume).toBe(0);
    await settle(1000);
    expect(h.audio.volume).toBeCloseTo(0.25, 1);
    await settle(1100);
    expect(h.audio.volume).toBe(0.5);
  });

  it.each([
    ['repeat one', { repeat: 'one' }, {}],
    ['crossfade off', {}, { crossfade: false }],
  ])('does not fade out the end with %s', async (_name, stored, prefs) => {
    localStorage.setItem('jl:prefs', JSON.stringify({ volume: 0.5, ...stored }));
    const h = await playerHarness({ prefs });
    h.player.playQueue([song('a'), song('b')]);
    await settle();
    h.audio.loadMetadata(10);
    h.audio.advanceTo(8);
    await settle(1000);
    expect(h.audio.volume).toBe(0.5);
  });

  it('fades out for 350 ms before a skip by Next, then fades the next song in', async () => {
    localStorage.setItem('jl:prefs', JSON.stringify({ volume: 0.8 }));
    const h = await playerHarness({ prefs: { crossfade: true, crossfadeSec: 1 } });
    h.player.playQueue([song('a'), song('b')]);
    await settle();
    h.player.next();
    h.player.next();
    await settle(200);
    expect(h.audio.loadedId).toBe('a');
    expect(h.audio.volume).toBeGreaterThan(0.2);
    expect(h.audio.volume).toBeLessThan(0.6);
    await settle(180);
    expect(h.audio.loadedId).toBe('b');
    expect(ids(h.player.getState().queue)).toBe('b');
    await settle(1100);
    expect(h.audio.volume).toBe(0.8);
  });

  it.each([
    ['paused', {}, true],
    ['in paid mode', { creditSystem: true }, false],
  ])('skips at once with the volume restored when %s', async (_name, prefs, pause) => {
    localStorage.setItem('jl:prefs', JSON.stringify({ volume: 0.8 }));
    const h = await playerHarness({ prefs, bank: 5 });
    h.player.playQueue([song('a'), song('b')]);
    await settle();
    if (pause) h.player.togglePlay();
    h.player.next();
    expect(h.audio.loadedId).toBe('b');
    expect(h.audio.volume).toBe(0.8);
  });
});

describe('media errors', () => {
  it('asks once per album for FLAC after "source not supported", then skips', async () => {
    const h = await playerHarness();
    const album = { albumId: 'al-1' };
    h.player.playQueue([song('x', album), song('y', album), song('z')]);
    await settle();
    h.audio.fail(4);
    await settle();
    expect(h.audio.loadedId).toBe('x');
    expect(new URL(h.audio.src).searchParams.get('format')).toBe('flac');

    h.audio.fail(4);
    await settle();
    expect(h.audio.loadedId).toBe('y');
    expect(new URL(h.audio.src).searchParams.get('format')).toBe('flac');
    h.audio.fail(4);
    await settle();
    expect(h.audio.loadedId).toBe('z');
    expect(new URL(h.audio.src).searchParams.get('format')).toBeNull();
  });

  it.each([
    ['a local song', localSong('l', { albumId: 'al' }), 4],
    ['a song without album', song('s', { albumId: undefined }), 4],
    ['a network error', song('n'), 2],
  ])('skips %s at once', async (_name, failing, code) => {
    const h = await playerHarness();
    h.player.playQueue([failing, song('next')]);
    await settle();
    h.audio.fail(code);
    await settle();
    expect(h.audio.loadedId).toBe('next');
    expect(ids(h.player.getState().queue)).toBe('next');
  });
});

describe('stall watchdog', () => {
  it('re-opens a song that stopped progressing for 10 s, and clears the flag once it moves', async () => {
    const h = await playerHarness();
    h.player.playQueue([song('a')]);
    await settle();
    h.audio.advanceTo(5);
    await settle(10000);
    expect(h.audio.sources).toHaveLength(1);
    await settle(2000);
    expect(h.audio.sources).toHaveLength(2);
    expect(h.player.getState().reconnecting).toBe(true);

    h.audio.advanceTo(1);
    await settle(2000);
    h.audio.advanceTo(2);
    await settle(2000);
    expect(h.player.getState().reconnecting).toBe(false);
  });

  it('re-opens a stalled song where it stopped, not from its start', async () => {
    const h = await playerHarness();
    h.player.playQueue([song('a'), song('b')]);
    await settle();
    h.audio.loadMetadata(180);
    h.audio.advanceTo(65);
    await settle(12000);
    expect(h.audio.sources).toHaveLength(2);
    // Until the new stream can seek, the song is still where it stopped.
    expect(h.player.session()).toMatchObject({ currentIndex: 0, position: 65, playing: true });
    h.audio.loadMetadata(180);
    await settle();
    expect(h.audio.currentTime).toBe(65);
    expect(h.player.getState()).toMatchObject({ current: { id: 'a' }, currentTime: 65 });
  });

  it('waits 30 s before any progress, re-opens 3 times, then gives up and pauses', async () => {
    const h = await playerHarness();
    h.player.playQueue([song('a')]);
    await settle(28000);
    expect(h.audio.sources).toHaveLength(1);
    await settle(2000);
    expect(h.audio.sources).toHaveLength(2);
    await settle(60000);
    expect(h.audio.sources).toHaveLength(4);
    expect(h.player.getState().reconnecting).toBe(true);
    await settle(30000);
    expect(h.audio.sources).toHaveLength(4);
    expect(h.audio.paused).toBe(true);
    expect(h.player.getState()).toMatchObject({ reconnecting: false, isPlaying: false });
  });

  it('leaves a paused song and a song just sought alone', async () => {
    const h = await playerHarness();
    h.player.playQueue([song('a')]);
    await settle();
    h.audio.advanceTo(5);
    await settle(2000);
    h.player.seek(40);
    await settle(9000);
    h.player.togglePlay();
    await settle(60000);
    expect(h.audio.sources).toHaveLength(1);
  });
});

describe('radio', () => {
  it('plays a station without touching the queue, and a song made current ends radio mode', async () => {
    const h = await playerHarness();
    h.player.playQueue([song('a')]);
    await settle();
    h.player.setAudioCors(true);
    h.player.playRadio(station);
    await settle();

    expect(h.audio.sources.at(-1)).toEqual({ src: 'http://radio.test/live?attempt=1', crossOrigin: null });
    expect(h.player.getState()).toMatchObject({ radio: station, isPlaying: true, currentIndex: 0 });

    h.player.playFromIndex(0);
    await settle();
    expect(h.player.getState().radio).toBeNull();
    expect(h.audio.sources.at(-1)?.crossOrigin).toBe('anonymous');
    expect(h.audio.loadedId).toBe('a');
  });

  it('re-connects a failing station 3 times with growing delays, then shows why', async () => {
    const h = await playerHarness();
    h.audio.refusePlay = true;
    h.player.playRadio(station);
    await settle();
    for (const delay of [500, 1000, 1500]) {
      h.audio.fail(2);
      await settle(delay - 10);
      const before = h.audio.sources.length;
      expect(h.player.getState().reconnecting).toBe(true);
      await settle(10);
      expect(h.audio.sources).toHaveLength(before + 1);
    }
    h.audio.fail(2);
    await settle(5000);
    expect(h.audio.sources).toHaveLength(4);
    expect(h.player.getState()).toMatchObject({ radioError: RADIO_UNREACHABLE, reconnecting: false });
  });

  it('shows a refused format at once, and a first play clears the error and the retries', async () => {
    const h = await playerHarness();
    h.player.playRadio(station);
    await settle();
    h.audio.fail(4);
    await settle(5000);
    expect(h.audio.sources).toHaveLength(1);
    expect(h.player.getState().radioError).toBe(RADIO_UNSUPPORTED);

    h.player.togglePlay();
    await settle();
    expect(h.player.getState().radioError).toBeNull();
    h.audio.fail(2);
    await settle(500);
    expect(h.audio.sources).toHaveLength(2);
  });

  it('restarts the station that is already playing, and stops', async () => {
    const h = await playerHarness();
    h.player.playRadio(station);
    await settle();
    h.player.playRadio(station);
    expect(h.player.getState().radio).toBeNull();
    await settle();
    expect(h.player.getState().radio).toEqual(station);
    expect(h.audio.src).toBe('http://radio.test/live?attempt=2');

    h.player.stopRadio();
    await settle();
    expect(h.player.getState()).toMatchObject({ radio: null, isPlaying: false });
    expect(h.audio.paused).toBe(true);
  });
});

describe('queue operations on the player', () => {
  it('stops and leaves no current song when the current last entry is removed', async () => {
    const h = await playerHarness();
    h.player.playQueue([song('a'), song('b')], 1);
    await settle();
    h.player.removeFromQueue(1);
    await settle();
    expect(h.player.getState()).toMatchObject({ currentIndex: -1, current: null, isPlaying: false, currentTime: 0 });
    expect(h.audio.src).toBe('');
  });

  it('plays the entry that moves into the place of a removed current song', async () => {
    const h = await playerHarness();
    h.player.playQueue([song('a'), song('b'), song('c')], 1);
    await settle();
    h.player.removeFromQueue(1);
    await settle();
    expect(h.audio.loadedId).toBe('c');
    expect(h.player.getState().isPlaying).toBe(true);
  });

  it('keeps the current song playing through moves and shuffles', async () => {
    const h = await playerHarness({ random: () => 0.5 });
    h.player.playQueue('abcde'.split('').map((id) => song(id)), 2);
    await settle();
    h.player.moveQueueItem(2, 4);
    h.player.moveQueueGroup([0, 1], 5);
    h.player.toggleShuffle();
    await settle();
    expect(h.player.getState()).toMatchObject({ currentIndex: 0, shuffleOn: true });
    expect(h.player.getState().current?.id).toBe('c');
    expect(h.audio.sources).toHaveLength(1);

    const order = ids(h.player.getState().queue);
    h.player.toggleShuffle();
    expect(ids(h.player.getState().queue)).toBe(order);
  });

  it('appends and plays the chosen added song, and inserts after the current one', async () => {
    const h = await playerHarness();
    h.player.playQueue([song('a'), song('b')]);
    h.player.addToQueueAndPlay([song('x'), song('y')], 1);
    h.player.playNext([song('n')]);
    await settle();
    expect(ids(h.player.getState().queue)).toBe('a b x y n');
    expect(h.audio.loadedId).toBe('y');
  });

  it('stops when the songs removed together include the current one', async () => {
    const h = await playerHarness();
    h.player.playQueue([song('a'), song('b'), song('c')], 1);
    await settle();
    h.player.removeFromQueueMany([2, 1]);
    await settle();
    expect(ids(h.player.getState().queue)).toBe('a');
    expect(h.player.getState()).toMatchObject({ currentIndex: -1, isPlaying: false });
    expect(h.audio.src).toBe('');
  });

  it('clears everything with clearQueue', async () => {
    const h = await playerHarness();
    h.player.playQueue([song('a')]);
    await settle();
    h.player.clearQueue();
    await settle();
    expect(h.player.getState()).toMatchObject({ queue: [], currentIndex: -1, isPlaying: false, reconnecting: false });
    expect(h.audio.src).toBe('');
  });

  it('starts the party from a random album when nothing is queued and Auto DJ has no pool', async () => {
    const album = { id: 'r1', name: 'Random', song: [song('r1-1'), song('r1-2')] };
    const h = await playerHarness({ serverBodies: { getAlbumList2: { albumList2: { album: [album] } }, getAlbum: { album } } });
    h.player.startParty();
    await settle();
    expect(ids(h.player.getState().queue)).toBe('r1-1 r1-2');
    expect(h.audio.loadedId).toBe('r1-1');
    const list = h.server.calls.find((url) => url.pathname.endsWith('/getAlbumList2'))!;
    expect(list.searchParams.get('type')).toBe('random');
    expect(list.searchParams.get('size')).toBe('1');
  });
});

describe('volume and stored settings', () => {
  it.each([
    ['nothing stored', null, { volume: 0.25, muted: false, repeat: 'off' }],
    ['stored values', '{"volume":0.6,"muted":true,"repeat":"one"}', { volume: 0.6, muted: true, repeat: 'one' }],
    ['unusable values', '{"volume":"loud","muted":"yes","repeat":"shuffle"}', { volume: 0.25, muted: false, repeat: 'off' }],
    ['unreadable JSON', '{volume', { volume: 0.25, muted: false, repeat: 'off' }],
  ])('reads %s', async (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem('jl:prefs', stored);
    expect((await playerHarness()).player.getState()).toMatchObject(expected);
  });

  it('keeps parsing values that are not records', () => {
    expect(parseStoredSettings(undefined)).toEqual({ volume: 0.25, muted: false, repeat: 'off' });
  });

  it('writes volume, mute and repeat 400 ms after the last change', async () => {
    const h = await playerHarness();
    h.player.setVolume(0.3);
    await settle(300);
    h.player.toggleMute();
    h.player.cycleRepeat();
    await settle(300);
    expect(localStorage.getItem('jl:prefs')).toBeNull();
    await settle(100);
    expect(JSON.parse(localStorage.getItem('jl:prefs')!)).toEqual({ volume: 0.3, muted: true, repeat: 'all' });
  });

  it('mutes through the element volume, and a volume above 0 unmutes', async () => {
    const h = await playerHarness();
    h.player.setVolume(0.7);
    h.player.toggleMute();
    expect(h.audio.volume).toBe(0);
    h.player.setVolume(0);
    expect(h.player.getState().muted).toBe(true);
    h.player.setVolume(0.4);
    expect(h.player.getState()).toMatchObject({ muted: false, volume: 0.4 });
    expect(h.audio.volume).toBe(0.4);
  });
});

describe('cross-origin mode and the analyser', () => {
  function fakeTap(): AudioTap & { taps: number; gains: number[] } {
    let tapped = false;
    return {
      taps: 0,
      gains: [],
      get tapped() {
        return tapped;
      },
      async tap() {
        this.taps++;
        tapped = true;
        return {} as AnalyserNode;
      },
      setGain(factor: number) {
        this.gains.push(factor);
      },
    };
  }

  const loud = { trackGain: -8, trackPeak: 0.4, albumGain: -2, albumPeak: 0.9 };

  it('sets the gain stage per song and routes a CORS-clean element through it', async () => {
    const tap = fakeTap();
    const h = await playerHarness({ player: { tap, radioViaRelay: true }, prefs: { loudnessMode: 'album', loudnessPreampDb: 2, crossfade: false } });
    h.player.setAudioCors(true);
    h.player.playQueue([song('a', { replayGain: loud }), song('b', { albumId: 'x', track: 1, replayGain: loud }), song('c', { albumId: 'x', track: 2 })]);
    await settle();
    expect(tap.gains.at(-1)).toBeCloseTo(10 ** (-6 / 20));
    expect(tap.tapped).toBe(true);
    h.player.next();
    await settle();
    expect(tap.gains.at(-1)).toBeCloseTo(10 ** (0 / 20));
    h.player.next();
    await settle();
    expect(tap.gains.at(-1)).toBe(1);
    h.player.playRadio(station);
    await settle();
    expect(tap.gains.at(-1)).toBe(1);
  });

  it('with even loudness off, taps nothing and leaves the gain at unity', async () => {
    const tap = fakeTap();
    const h = await playerHarness({ player: { tap, radioViaRelay: true } });
    h.player.setAudioCors(true);
    h.player.playQueue([song('a', { replayGain: loud })]);
    await settle();
    expect(tap.taps).toBe(0);
    expect(tap.gains.every((gain) => gain === 1)).toBe(true);
  });

  it('does not route an element that is not CORS-clean through the graph for loudness', async () => {
    const tap = fakeTap();
    const h = await playerHarness({ player: { tap, radioViaRelay: true }, prefs: { loudnessMode: 'track' } });
    h.player.playQueue([song('a', { replayGain: loud })]);
    await settle();
    expect(tap.taps).toBe(0);
  });

  it('sets the loaded source again when the mode changes', async () => {
    const h = await playerHarness();
    h.player.playQueue([song('a')]);
    await settle();
    h.player.setAudioCors(true);
    await settle();
    expect(h.audio.sources.map((s) => s.crossOrigin)).toEqual([null, 'anonymous']);
    expect(h.player.getState().isPlaying).toBe(true);
    h.player.setAudioCors(true);
    expect(h.audio.sources).toHaveLength(2);
  });

  it.each([
    ['the probe failed', false, true, false],
    ['stations would not come through the relay', true, false, false],
    ['everything is CORS-clean', true, true, true],
  ])('taps the element only when %s', async (_name, cors, relay, tapped) => {
    const tap = fakeTap();
    const h = await playerHarness({ player: { tap, radioViaRelay: relay } });
    h.player.setAudioCors(cors);
    expect((await h.player.analyser()) !== null).toBe(tapped);
    expect(tap.tapped).toBe(tapped);
  });

  it('does not tap while a station plays without cross-origin access', async () => {
    const tap = fakeTap();
    const h = await playerHarness({ player: { tap, radioViaRelay: true } });
    h.player.setAudioCors(true);
    h.player.playRadio(station);
    await settle();
    expect(await h.player.analyser()).toBeNull();
    expect(tap.taps).toBe(0);
  });

  it('keeps a tapped element CORS-clean: stations too, and even after the probe fails later', async () => {
    const h = await playerHarness({ player: { tap: fakeTap(), radioViaRelay: true } });
    h.player.setAudioCors(true);
    await h.player.analyser();
    h.player.playRadio(station);
    await settle();
    h.player.setAudioCors(false);
    h.player.stopRadio();
    h.player.playQueue([song('a')]);
    await settle();
    expect(h.audio.sources.map((s) => s.crossOrigin)).toEqual(['anonymous', 'anonymous']);
  });
});

describe('React hooks over the engine', () => {
  it('re-render screens with the player and favourites state', async () => {
    const h = await playerHarness({ pool: [song('p')] });
    let renders = 0;
    const { result } = renderHook(() => {
      renders++;
      return {
        volume: useStoreSelector(h.player, (state) => state.volume),
        starred: useStore(h.player.favorites).favoriteIds.has('p'),
      };
    });
    expect(result.current).toEqual({ volume: 0.25, starred: true });

    act(() => h.player.setVolume(0.5));
    expect(result.current.volume).toBe(0.5);
    const before = renders;
    act(() => h.player.cycleRepeat());
    expect(renders).toBe(before);

    await act(() => h.player.favorites.toggleStarSong(song('p')));
    expect(result.current.starred).toBe(false);
  });
});
