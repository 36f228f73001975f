// Songs for the playback surfaces' tests.

import type { Song } from '../../src/engine/types';

export function song(id: string, extra: Partial<Song> = {}): Song {
  return { id, title: `Title ${id}`, artist: `Artist ${id}`, album: `Album ${id}`, albumId: `al-${id}`, ...extra };
}
