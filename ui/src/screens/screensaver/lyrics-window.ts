// Which lyric lines the screensaver shows beside the cover: seven lines, following the song for
// timed lyrics.

import type { Lyrics, LyricLine } from '../../engine/types';

export const WINDOW_LINES = 7;
const LINES_BEFORE_CURRENT = 3;

export interface LyricsWindow {
  lines: LyricLine[];
  /** Index within `lines` of the line being sung, or -1. */
  current: number;
}

/** The index of the last timed line whose time is not after `nowMs`, or -1. */
export function currentLine(lines: readonly LyricLine[], nowMs: number): number {
  let found = -1;
  lines.forEach((line, index) => {
    if (line.time !== undefined && line.time <= nowMs) found = index;
  });
  return found;
}

/** The line being sung at `nowMs`: -1 for unsynced lyrics or before the first timed line. */
export function syncedLine(lyrics: Lyrics, nowMs: number): number {
  return lyrics.synced ? currentLine(lyrics.lines, nowMs) : -1;
}

/** Seven lines starting three before the current one, or the first seven without one. */
export function windowAround(lyrics: Lyrics, current: number): LyricsWindow {
  if (current < 0) return { lines: lyrics.lines.slice(0, WINDOW_LINES), current: -1 };
  const start = Math.max(0, current - LINES_BEFORE_CURRENT);
  return { lines: lyrics.lines.slice(start, start + WINDOW_LINES), current: current - start };
}
