import { describe, expect, it } from 'vitest';
import { HISTORY_LIMIT, PlayHistory, mostPlayed, parseHistory, recentlyPlayed, withPlay } from '../src/engine/history';
import type { Song } from '../src/engine/types';
import { MemoryStorage } from './support/fake-net';

const song = (albumId: string, extra: Partial<Song> = {}): Song => ({
  id: `s-${albumId}`,
  albumId,
  title: 'T',
  artist: 'Ana',
  album: `Album ${albumId}`,
  ...extra,
});

/** Plays, in order, at times 1, 2, 3, … */
function playAll(plays: Song[]) {
  return plays.reduce((history, s, i) => withPlay(history, s, i + 1) ?? history, parseHistory(null));
}

describe('recording a play', () => {
  it('builds the entry from the song with fallbacks', () => {
    const history = withPlay({}, { id: 's9', title: '', artist: '', album: '' }, 50)!;
    expect(history).toEqual({
      'navidrome|s9': { albumId: 's9', album: 'Unknown', artist: 'Unknown', artistId: undefined, coverArt: 's9', source: 'navidrome', playCount: 1, lastPlayed: 50 },
    });
    const titled = withPlay({}, { id: 's9', title: 'Only Title', artist: 'A', album: '', albumId: 'al', coverArt: '' }, 1)!;
    expect(titled['navidrome|al']).toMatchObject({ album: 'Only Title', coverArt: 'al' });
  });

  it('records nothing for a song without album id and id', () => {
    expect(withPlay({}, { id: '', title: 'x', artist: 'y', album: 'z' }, 1)).toBeUndefined();
  });

  it('keeps one entry per source for the same album id', () => {
    const history = playAll([song('a1'), song('a1', { source: 'local' }), song('a1')]);
    expect(Object.keys(history).sort()).toEqual(['local|a1', 'navidrome|a1']);
    expect(history['navidrome|a1']).toMatchObject({ playCount: 2, lastPlayed: 3 });
  });

  it('drops the least recently played album when the 501st album is played', () => {
    const plays = Array.from({ length: HISTORY_LIMIT }, (_, i) => song(`a${i}`));
    plays.push(song('a0'), song('new'));
    const history = playAll(plays);
    expect(Object.keys(history)).toHaveLength(HISTORY_LIMIT);
    expect(history['navidrome|a0']).toBeDefined();
    expect(history['navidrome|a1']).toBeUndefined();
    expect(history['navidrome|new']).toBeDefined();
  });
});

describe('ordering', () => {
  const history = playAll([song('a'), song('b'), song('a'), song('c', { source: 'local' }), song('b'), song('d')]);

  it.each([
    ['most played, ties by the more recent play', () => mostPlayed(history), ['b', 'a', 'd', 'c']],
    ['most played, first 2', () => mostPlayed(history, 2), ['b', 'a']],
    ['most played, local only', () => mostPlayed(history, 16, (s) => s === 'local'), ['c']],
    ['recently played', () => recentlyPlayed(history), ['d', 'b', 'c', 'a']],
    ['recently played, server only', () => recentlyPlayed(history, 2, (s) => s === 'navidrome'), ['d', 'b']],
  ])('%s', (_name, list, expected) => {
    expect(list().map((album) => album.id)).toEqual(expected);
  });

  it('lists albums as album items', () => {
    expect(recentlyPlayed(history, 1)[0]).toEqual({ id: 'd', name: 'Album d', artist: 'Ana', artistId: undefined, coverArt: 'd', source: 'navidrome' });
  });
});

describe('PlayHistory', () => {
  it('stores plays, notifies subscribers and clears', () => {
    const storage = new MemoryStorage();
    let now = 100;
    const history = new PlayHistory(storage, { now: () => now });
    let notified = 0;
    history.subscribe(() => notified++);
    history.recordPlay(song('a'));
    now = 200;
    history.recordPlay(song('a'));
    expect(JSON.parse(storage.getItem('jl:playHistory')!)['navidrome|a']).toMatchObject({ playCount: 2, lastPlayed: 200 });
    expect(history.getState()).toBe(history.getState());
    history.clear();
    expect(storage.getItem('jl:playHistory')).toBe('{}');
    expect(history.mostPlayed()).toEqual([]);
    expect(notified).toBe(3);
  });

  it.each([['not JSON', '{'], ['a list', '[1]'], ['junk entries', '{"x": 3, "y": {"albumId": 5}}']])(
    'reads %s as empty',
    (_name, text) => {
      const storage = new MemoryStorage();
      storage.setItem('jl:playHistory', text);
      expect(new PlayHistory(storage).recentlyPlayed()).toEqual([]);
    },
  );
});
