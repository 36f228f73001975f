// Writes a small tagged music folder for integration tests: one-second tones encoded by ffmpeg
// with their tags, and optional .lrc lyrics beside a song.

import { execFile } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export interface Track {
  title: string;
  track: number;
  /** Length of the tone; 1 when not given. */
  seconds?: number;
  lyrics?: string;
}

export interface AlbumFixture {
  artist: string;
  album: string;
  genre: string;
  year: number;
  format: 'mp3' | 'flac';
  tracks: Track[];
}

export const KIND_OF_BLUE: AlbumFixture = {
  artist: 'Miles Davis',
  album: 'Kind of Blue',
  genre: 'Jazz',
  year: 1959,
  format: 'mp3',
  tracks: [
    { title: 'So What', track: 1, lyrics: '[00:00.50]First line\n[00:01.25]Second line\n' },
    { title: 'Freddie Freeloader', track: 2 },
  ],
};

export const ABBEY_ROAD: AlbumFixture = {
  artist: 'The Beatles',
  album: 'Abbey Road',
  genre: 'Rock',
  year: 1969,
  format: 'flac',
  tracks: [{ title: 'Come Together', track: 1 }],
};

export const PASTEL_BLUES: AlbumFixture = {
  artist: 'Nina Simone',
  album: 'Pastel Blues',
  genre: 'Jazz',
  year: 1965,
  format: 'flac',
  tracks: [{ title: 'Sinnerman', track: 1 }],
};

export async function hasFfmpeg(): Promise<boolean> {
  try {
    await run('ffmpeg', ['-version']);
    return true;
  } catch {
    return false;
  }
}

/** Writes each album into <dir>/<artist>/<album>/NN Title.<format>. */
export async function makeMusicFolder(dir: string, albums: readonly AlbumFixture[]): Promise<void> {
  for (const album of albums) {
    const folder = join(dir, album.artist, album.album);
    await mkdir(folder, { recursive: true });
    await Promise.all(
      album.tracks.map(async (track, i) => {
        const base = join(folder, `${String(track.track).padStart(2, '0')} ${track.title}`);
        const tags = {
          title: track.title,
          artist: album.artist,
          album_artist: album.artist,
          album: album.album,
          genre: album.genre,
          date: String(album.year),
          track: String(track.track),
        };
        await run('ffmpeg', [
          '-hide_banner', '-loglevel', 'error', '-y',
          '-f', 'lavfi', '-i', `sine=frequency=${330 + 110 * i}:duration=${track.seconds ?? 1}`,
          ...Object.entries(tags).flatMap(([key, value]) => ['-metadata', `${key}=${value}`]),
          ...(album.format === 'mp3' ? ['-c:a', 'libmp3lame', '-b:a', '64k', '-id3v2_version', '3'] : ['-c:a', 'flac']),
          `${base}.${album.format}`,
        ]);
        if (track.lyrics) await writeFile(`${base}.lrc`, track.lyrics);
      }),
    );
  }
}
