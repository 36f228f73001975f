// The level the listener hears, for the window test of even loudness, switched on by the shell
// (JIVELANTERN_AUDIO_LEVELS). While a song plays, one console line per second:
//   "jivelantern audio-level title=NAME db=-23.4"
// the mean square of the analyser's waveform over that second in dB of full scale. The analyser
// sits after the gain stage, so two songs' lines compare their loudness as played. Asking for the
// analyser routes the output through the audio graph, as the visualizer does.

import type { Player } from '../engine/player';

const SAMPLE_MS = 100;
const SAMPLES_PER_LINE = 10;

export function audioLevelLine(title: string, meanSquare: number): string {
  const db = meanSquare > 0 ? (10 * Math.log10(meanSquare)).toFixed(1) : '-inf';
  return `jivelantern audio-level title=${title} db=${db}`;
}

type LevelSource = Pick<Player, 'getState' | 'analyser'>;

/** Starts the lines; gives the function that stops them. A line never mixes two songs. */
export function startAudioLevels(player: LevelSource, log: (line: string) => void = console.info): () => void {
  let analyser: AnalyserNode | null = null;
  let asked = false;
  let wave = new Float32Array(0);
  let songId: string | null = null;
  let sum = 0;
  let count = 0;
  let samples = 0;

  const sample = () => {
    const { current, isPlaying } = player.getState();
    if (!current || !isPlaying) return;
    if (!analyser) {
      if (!asked) {
        asked = true;
        void player.analyser().then((found) => {
          analyser = found;
          wave = new Float32Array(found?.fftSize ?? 0);
        });
      }
      return;
    }
    if (current.id !== songId) {
      songId = current.id;
      sum = count = samples = 0;
    }
    analyser.getFloatTimeDomainData(wave);
    for (const value of wave) sum += value * value;
    count += wave.length;
    if (++samples < SAMPLES_PER_LINE) return;
    log(audioLevelLine(current.title, count > 0 ? sum / count : 0));
    sum = count = samples = 0;
  };

  const timer = globalThis.setInterval(sample, SAMPLE_MS);
  return () => globalThis.clearInterval(timer);
}
