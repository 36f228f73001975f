// Drops the analyser when the audio it reads stays silent while playing: a stream the page may
// not analyse reads as all zeros, and the visual then moves with the song position instead.

export const SILENCE_CHECK_MS = 75;
export const SILENT_CHECKS_TO_DROP = 4;

/** The silence count after one check; a pause starts the count again. */
export function nextSilenceCount(count: number, paused: boolean, freq: ArrayLike<number>): number {
  if (paused) return 0;
  for (let i = 0; i < freq.length; i += 1) if (freq[i] !== 0) return count;
  return count + 1;
}
