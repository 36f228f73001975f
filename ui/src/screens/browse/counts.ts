// Count wording of the browse screens.

/** "1 album", "2 albums": singular for exactly one. */
export function countWord(count: number, word: string): string {
  return `${count} ${count === 1 ? word : `${word}s`}`;
}

/** Album and song counts of genre and year cards: "3 albums · 1 song". */
export function albumsAndSongs(albums: number, songs: number): string {
  return `${countWord(albums, 'album')} · ${countWord(songs, 'song')}`;
}

/** The all-albums count line: digit grouping and always the plural ("1 albums", "12,345 albums"). */
export function albumTotal(count: number): string {
  return `${count.toLocaleString('en-US')} albums`;
}
