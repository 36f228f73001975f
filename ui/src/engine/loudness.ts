// Even loudness: which correction a song gets from its ReplayGain values, the operator's mode
// and pre-amp, and the limit that keeps its loudest sample from clipping. Pure rules; the player
// hands the result to the gain stage of its audio graph.

import type { LoudnessMode, Preferences, ReplayGain, Song } from './types';

export const LOUDNESS_MODES: readonly LoudnessMode[] = ['off', 'track', 'album'];
export const PREAMP_MIN_DB = -6;
export const PREAMP_MAX_DB = 6;

/** The stored mode, anything else counting as off. */
export function loudnessModeOf(prefs: Pick<Preferences, 'loudnessMode'>): LoudnessMode {
  return LOUDNESS_MODES.includes(prefs.loudnessMode) ? prefs.loudnessMode : 'off';
}

/** The stored pre-amp in whole decibels, clamped to −6 … +6. */
export function effectivePreampDb(value: unknown): number {
  const db = typeof value === 'number' && Number.isFinite(value) ? Math.round(value) : 0;
  return Math.min(PREAMP_MAX_DB, Math.max(PREAMP_MIN_DB, db));
}

export function stepPreampDb(value: unknown, delta: number): number {
  return effectivePreampDb(effectivePreampDb(value) + delta);
}

/** "+3 dB", "0 dB", "−2 dB". */
export function formatDb(db: number): string {
  if (db === 0) return '0 dB';
  return `${db > 0 ? '+' : '−'}${Math.abs(db)} dB`;
}

function sameAlbumInOrder(earlier: Song | undefined, later: Song | undefined): boolean {
  if (!earlier || !later || earlier.albumId === undefined || earlier.albumId !== later.albumId) return false;
  if (earlier.track === undefined || later.track === undefined) return true;
  return earlier.track < later.track;
}

/** The queue entry at `index` plays as part of its album in order: a neighbour is of its album, in track order. */
export function playsAlbumInOrder(queue: readonly Song[], index: number): boolean {
  return sameAlbumInOrder(queue[index - 1], queue[index]) || sameAlbumInOrder(queue[index], queue[index + 1]);
}

/** A finite number, else undefined: values from a remote server are not trusted to be numbers. */
function finite(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** The gain and peak the song plays with: the album's in album order, else the track's, else the album's. */
function chosenGain(gain: ReplayGain, album: boolean): { db: number; peak: number | undefined } | undefined {
  const track = finite(gain.trackGain);
  const albumGain = finite(gain.albumGain);
  if (album && albumGain !== undefined) return { db: albumGain, peak: finite(gain.albumPeak) };
  if (track !== undefined) return { db: track, peak: finite(gain.trackPeak) };
  if (albumGain !== undefined) return { db: albumGain, peak: finite(gain.albumPeak) };
  return undefined;
}

/**
 * The linear factor the song plays with. A song without a known gain plays unchanged. The factor
 * is limited so that the song's peak stays at or below full scale; without a known peak it never
 * raises the level.
 */
export function songGain(
  song: Pick<Song, 'replayGain'> | undefined,
  mode: LoudnessMode,
  preampDb: number,
  albumInOrder: boolean,
): number {
  if (mode === 'off' || !song?.replayGain) return 1;
  const chosen = chosenGain(song.replayGain, mode === 'album' && albumInOrder);
  if (!chosen) return 1;
  const factor = 10 ** ((chosen.db + effectivePreampDb(preampDb)) / 20);
  const ceiling = chosen.peak !== undefined && chosen.peak > 0 ? 1 / chosen.peak : 1;
  return Math.min(factor, ceiling);
}
