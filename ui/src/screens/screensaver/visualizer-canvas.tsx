// The screensaver's full-window canvas: redrawn on every display frame from the player's
// position and, while music-reactive and audible, the player's analyser.

import { useEffect, useRef, type RefObject } from 'react';
import type { Player } from '../../engine/player';
import { liveColourSet } from './colours';
import { drawFrame, newVisualState } from './draw';
import { songProgress, type Rect, type StyleId } from './geometry';
import { NEW_SILENCE_WATCH, SILENCE_CHECK_MS, nextSilenceWatch, shouldDropAnalyser } from './silence-watch';

/** How often the colours are taken again from the accent variable (Rainbow mode moves it). */
export const COLOUR_REFRESH_MS = 150;
const FFT_SIZE = 2048;
const SMOOTHING = 0.82;

export interface VisualizerCanvasProps {
  player: Player;
  style: StyleId;
  /** Follow the real audio where an analyser is available. */
  reactive: boolean;
  /** The screen area to keep clear of the animation, measured by the overlay. */
  scrim: RefObject<Rect | null>;
}

export function VisualizerCanvas({ player, style, reactive, scrim }: VisualizerCanvasProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext('2d');
    if (!canvas || !ctx) return undefined;
    let stopped = false;

    const fit = () => {
      canvas.width = window.innerWidth;
      canvas.height = window.innerHeight;
    };
    fit();
    window.addEventListener('resize', fit);

    let colours = liveColourSet();
    const colourTimer = window.setInterval(() => (colours = liveColourSet()), COLOUR_REFRESH_MS);

    // The analyser belongs to the player; dropping it here only stops reading it.
    let analyser: AnalyserNode | null = null;
    let freq = new Uint8Array(0);
    let timeData = new Uint8Array(0);
    let silence = NEW_SILENCE_WATCH;
    let silenceTimer: number | undefined;
    if (reactive) {
      void player
        .analyser()
        .catch(() => null)
        .then((node) => {
          if (stopped || !node) return;
          node.fftSize = FFT_SIZE;
          node.smoothingTimeConstant = SMOOTHING;
          analyser = node;
          freq = new Uint8Array(node.frequencyBinCount);
          timeData = new Uint8Array(node.fftSize);
          const connected = performance.now();
          silenceTimer = window.setInterval(() => {
            if (!analyser) return;
            const paused = player.getState().audioRef.paused;
            if (!paused) analyser.getByteFrequencyData(freq);
            silence = nextSilenceWatch(silence, paused, freq, performance.now() - connected);
            if (silence.heard) window.clearInterval(silenceTimer);
            if (shouldDropAnalyser(silence)) {
              analyser = null;
              window.clearInterval(silenceTimer);
            }
          }, SILENCE_CHECK_MS);
        });
    }

    const state = newVisualState();
    let frame = 0;
    const paint = (t: number) => {
      const { audioRef, duration, isPlaying } = player.getState();
      const length = Number.isFinite(audioRef.duration) && audioRef.duration > 0 ? audioRef.duration : duration;
      const node = isPlaying ? analyser : null;
      if (node) {
        node.getByteFrequencyData(freq);
        node.getByteTimeDomainData(timeData);
      }
      drawFrame(ctx, state, {
        style,
        colours,
        width: canvas.width,
        height: canvas.height,
        t,
        progress: songProgress(audioRef.currentTime, length),
        playing: isPlaying,
        freq: node ? freq : null,
        timeData: node ? timeData : null,
        scrim: scrim.current,
      });
      frame = requestAnimationFrame(paint);
    };
    frame = requestAnimationFrame(paint);

    return () => {
      stopped = true;
      cancelAnimationFrame(frame);
      window.clearInterval(colourTimer);
      window.clearInterval(silenceTimer);
      window.removeEventListener('resize', fit);
    };
  }, [player, style, reactive, scrim]);

  return <canvas ref={canvasRef} className="saver-canvas" aria-hidden="true" />;
}
