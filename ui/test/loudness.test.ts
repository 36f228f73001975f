import { describe, expect, it } from 'vitest';
import { effectivePreampDb, formatDb, loudnessModeOf, playsAlbumInOrder, songGain, stepPreampDb } from '../src/engine/loudness';
import { DEFAULT_PREFERENCES, type ReplayGain, type Song } from '../src/engine/types';

const db = (value: number) => 10 ** (value / 20);

describe('songGain', () => {
  const tagged: ReplayGain = { trackGain: -8, trackPeak: 0.5, albumGain: -6, albumPeak: 0.9 };
  it.each<[string, ReplayGain | undefined, 'off' | 'track' | 'album', number, boolean, number]>([
    ['off leaves every song as it is', tagged, 'off', 6, true, 1],
    ['track mode takes the track gain', tagged, 'track', 0, true, db(-8)],
    ['the pre-amp adds to the gain', tagged, 'track', 3, false, db(-5)],
    ['album mode in album order takes the album gain', tagged, 'album', 0, true, db(-6)],
    ['album mode out of album order takes the track gain', tagged, 'album', 0, false, db(-8)],
    ['album mode without an album gain takes the track gain', { trackGain: -2 }, 'album', 0, true, db(-2)],
    ['track mode without a track gain takes the album gain', { albumGain: -4 }, 'track', 0, false, db(-4)],
    ['a song without a known gain plays unchanged', undefined, 'track', 6, false, 1],
    ['only peaks known: unchanged', { trackPeak: 0.3 }, 'track', 6, false, 1],
    ['a raise is limited so the peak reaches full scale', { trackGain: 6, trackPeak: 0.8 }, 'track', 0, false, 1 / 0.8],
    ['a raise within the headroom is kept', { trackGain: 1, trackPeak: 0.5 }, 'track', 0, false, db(1)],
    ['without a peak a raise is capped at unity', { trackGain: 4 }, 'track', 2, false, 1],
    ['without a peak a cut is kept', { trackGain: -3 }, 'track', 0, false, db(-3)],
    ['the album peak limits the album gain', { albumGain: 3, albumPeak: 0.9, trackPeak: 0.1 }, 'album', 0, true, 1 / 0.9],
    ['a pre-amp beyond +6 counts as +6', { trackGain: -10, trackPeak: 0.1 }, 'track', 12, false, db(-4)],
    ['values that are not numbers are ignored', { trackGain: '−3' as unknown as number }, 'track', 0, false, 1],
  ])('%s', (_name, replayGain, mode, preamp, inOrder, expected) => {
    expect(songGain({ replayGain }, mode, preamp, inOrder)).toBeCloseTo(expected, 10);
  });

  it('never lets the peak pass full scale, whatever the gain and pre-amp', () => {
    for (let gain = -20; gain <= 20; gain += 0.5) {
      for (const peak of [0.05, 0.5, 0.99, 1, 1.3]) {
        const factor = songGain({ replayGain: { trackGain: gain, trackPeak: peak } }, 'track', 6, false);
        expect(factor * peak).toBeLessThanOrEqual(1 + 1e-12);
      }
    }
  });
});

// A queue is written as album letter and track digit per song, the current one in brackets:
// "A1 [A2] B1". A song without a digit has no track number.
function queue(text: string): { songs: Song[]; index: number } {
  const words = text.split(' ');
  const songs = words.map((word, i) => {
    const [, album, track] = /^\[?([A-Z])(\d?)\]?$/.exec(word)!;
    return { id: `s${i}`, title: word, artist: 'X', album, albumId: album, track: track ? Number(track) : undefined };
  });
  return { songs, index: words.findIndex((word) => word.startsWith('[')) };
}

describe('playsAlbumInOrder', () => {
  it.each([
    ['A1 [A2] A3', true],
    ['[A1] A2', true],
    ['A1 [A2]', true],
    ['B1 [A2] C1', false],
    ['[A1]', false],
    ['A3 [A2] A1', false],
    ['A2 [A2] B1', false],
    ['B1 [A] A', true],
    ['A1 [B2] A3', false],
  ])('%s: %s', (text, expected) => {
    const { songs, index } = queue(text);
    expect(playsAlbumInOrder(songs, index)).toBe(expected);
  });
});

describe('settings values', () => {
  it.each([
    [0, 1, 1],
    [6, 1, 6],
    [-6, -1, -6],
    [2.6, -1, 2],
    ['x', 1, 1],
  ])('pre-amp %s stepped by %s is %s', (value, delta, expected) => {
    expect(stepPreampDb(value, delta)).toBe(expected);
  });

  it('clamps and formats the pre-amp, and reads an unknown mode as off', () => {
    expect(effectivePreampDb(-9)).toBe(-6);
    expect([formatDb(3), formatDb(0), formatDb(-2)]).toEqual(['+3 dB', '0 dB', '−2 dB']);
    expect(loudnessModeOf({ ...DEFAULT_PREFERENCES, loudnessMode: 'loud' as 'off' })).toBe('off');
    expect(loudnessModeOf({ ...DEFAULT_PREFERENCES, loudnessMode: 'album' })).toBe('album');
  });
});
