// What the first-scan screen makes of the local server's library state.

import type { LibraryStatus } from '../../engine/sources/local';

const count = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** "3 albums · 1 song found" from the counts found so far. */
export function foundLine(status: LibraryStatus | null): string {
  const albums = status?.album_count ?? 0;
  const songs = status?.song_count ?? 0;
  return `${count(albums, 'album', 'albums')} · ${count(songs, 'song', 'songs')} found`;
}

/** A folder is set, nothing is scanning and nothing failed. */
export function scanComplete(status: LibraryStatus | null): boolean {
  return !!status?.root && !status.scanning && !status.error;
}

export const NOT_RESPONDING = 'The Local Library server is not responding.';

/** The failure text to show, or undefined for the normal display. */
export function scanFailure(status: LibraryStatus | null, notResponding: boolean): string | undefined {
  if (notResponding) return NOT_RESPONDING;
  return status?.error ? String(status.error) : undefined;
}
