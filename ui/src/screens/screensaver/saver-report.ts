// One diagnostic line per showing of the screensaver, once it has watched a second of playback
// (or given up waiting): the style, whether the analyser delivers sound ("live"), reads only
// zeros ("silent") or is missing ("none"), the loudest frequency byte seen, and how far the song
// position moved. The window test reads it to prove that the music is audible to the page.
// A freshly tapped element and the quiet ends of songs read as zeros for a moment, so a silent
// analyser is watched longer, up to the time limit.

import { useEffect } from 'react';
import type { Player } from '../../engine/player';
import type { StyleId } from './geometry';

/** Seconds of playback to watch; a song that is still loading does not count. */
export const REPORT_AFTER_PLAYED_SEC = 1;
/** The line comes by then even when nothing plays or the analyser stays silent. */
export const REPORT_BY_MS = 5000;
const SAMPLE_MS = 100;

export interface SaverSample {
  /** The largest frequency byte read, or null without an analyser. */
  peak: number | null;
  /** Seconds the song position moved forward. */
  played: number;
}

export function saverReportLine(style: StyleId, sample: SaverSample): string {
  const analyser = sample.peak === null ? 'none' : sample.peak > 0 ? 'live' : 'silent';
  return `screensaver style=${style} analyser=${analyser} peak=${sample.peak ?? 0} played=${sample.played.toFixed(1)}`;
}

/** Watches the player while the screensaver is shown and logs the line once. */
export function useSaverReport(player: Player, style: StyleId, reactive: boolean): void {
  useEffect(() => {
    let stopped = false;
    let node: AnalyserNode | null = null;
    let freq = new Uint8Array(0);
    const sample: SaverSample = { peak: null, played: 0 };
    let lastTime = player.getState().currentTime;
    // The second of playback is counted once it is known whether there is an analyser.
    let settled = !reactive;

    if (reactive) {
      void player
        .analyser()
        .catch(() => null)
        .then((found) => {
          if (stopped) return;
          settled = true;
          if (!found) return;
          node = found;
          freq = new Uint8Array(found.frequencyBinCount);
          sample.peak = 0;
        });
    }

    const started = Date.now();
    const sampler = window.setInterval(() => {
      const { currentTime, isPlaying } = player.getState();
      // A move backwards is a new song or a seek: only forward motion counts.
      if (settled && currentTime > lastTime) sample.played += currentTime - lastTime;
      lastTime = currentTime;
      if (node && isPlaying) {
        node.getByteFrequencyData(freq);
        for (const value of freq) if (value > (sample.peak ?? 0)) sample.peak = value;
      }
      const watched = sample.played >= REPORT_AFTER_PLAYED_SEC && sample.peak !== 0;
      if (watched || Date.now() - started >= REPORT_BY_MS) {
        window.clearInterval(sampler);
        console.info(saverReportLine(style, sample));
      }
    }, SAMPLE_MS);

    return () => {
      stopped = true;
      window.clearInterval(sampler);
    };
    // Once per showing: a style or switch change while shown does not report again.
  }, [player]);
}
