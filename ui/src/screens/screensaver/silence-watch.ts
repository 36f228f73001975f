// Drops the analyser when the audio it reads stays silent while playing: a stream the page may
// not analyse reads as all zeros, and the visual then moves with the song position instead.
// A freshly connected analyser reads zeros for a few hundred milliseconds, and songs have quiet
// passages, so readings in the first moments do not count, and an analyser that has delivered
// sound once is kept (such a stream can be analysed).

export const SILENCE_CHECK_MS = 75;
export const SILENT_CHECKS_TO_DROP = 4;
export const ANALYSER_SETTLE_MS = 500;

export interface SilenceWatch {
  count: number;
  /** Sound was read: the analyser stays for the rest of the showing. */
  heard: boolean;
}

export const NEW_SILENCE_WATCH: SilenceWatch = { count: 0, heard: false };

function hasSound(freq: ArrayLike<number>): boolean {
  for (let i = 0; i < freq.length; i += 1) if (freq[i] !== 0) return true;
  return false;
}

/** The watch after one check, `sinceConnectMs` after the analyser was taken. */
export function nextSilenceWatch(
  watch: SilenceWatch,
  paused: boolean,
  freq: ArrayLike<number>,
  sinceConnectMs: number,
): SilenceWatch {
  if (watch.heard) return watch;
  if (paused) return { count: 0, heard: false };
  if (hasSound(freq)) return { count: watch.count, heard: true };
  if (sinceConnectMs < ANALYSER_SETTLE_MS) return watch;
  return { count: watch.count + 1, heard: false };
}

export function shouldDropAnalyser(watch: SilenceWatch): boolean {
  return !watch.heard && watch.count >= SILENT_CHECKS_TO_DROP;
}
