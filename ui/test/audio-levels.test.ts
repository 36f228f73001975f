import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { audioLevelLine, startAudioLevels } from '../src/app/audio-levels';

// A player whose analyser hears a square wave of the given amplitude.
function fakePlayer() {
  const state = { current: null as { id: string; title: string } | null, isPlaying: false };
  let amplitude = 0;
  const analyser = {
    fftSize: 8,
    getFloatTimeDomainData(data: Float32Array) {
      data.forEach((_, i) => (data[i] = i % 2 ? amplitude : -amplitude));
    },
  } as unknown as AnalyserNode;
  return {
    state,
    setAmplitude: (value: number) => (amplitude = value),
    player: { getState: () => state as never, analyser: async () => analyser },
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('audio levels', () => {
  it.each([
    [0.1, 'db=-20.0'],
    [1, 'db=0.0'],
    [0, 'db=-inf'],
  ])('writes a mean square of %s as %s', (amplitude, db) => {
    expect(audioLevelLine('Tone A', amplitude * amplitude)).toBe(`jivelantern audio-level title=Tone A ${db}`);
  });

  it('logs each second a song plays, never mixing two songs or counting a pause', async () => {
    const fake = fakePlayer();
    const lines: string[] = [];
    const stop = startAudioLevels(fake.player, (line) => lines.push(line));
    await vi.advanceTimersByTimeAsync(2000);
    expect(lines).toEqual([]); // nothing plays

    fake.state.current = { id: 'a', title: 'Loud' };
    fake.state.isPlaying = true;
    fake.setAmplitude(0.1);
    await vi.advanceTimersByTimeAsync(1650);
    expect(lines).toEqual(['jivelantern audio-level title=Loud db=-20.0']);

    // The first song's last half second goes unreported: the second song's line holds only its own sound.
    fake.state.current = { id: 'b', title: 'Quiet' };
    fake.setAmplitude(0.01);
    fake.state.isPlaying = false;
    await vi.advanceTimersByTimeAsync(3000);
    fake.state.isPlaying = true;
    await vi.advanceTimersByTimeAsync(1000);
    expect(lines).toEqual(['jivelantern audio-level title=Loud db=-20.0', 'jivelantern audio-level title=Quiet db=-40.0']);
    stop();
    await vi.advanceTimersByTimeAsync(3000);
    expect(lines).toHaveLength(2);
  });
});
