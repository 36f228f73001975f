// The album-art warm-up: fetch every album and artist cover once, four at a time, so the guest
// server's art cache holds them and later starts show them at once.

import { shownCoverStep } from '../../components/cover';
import { STORAGE_KEYS, readFlag, writeFlag, type KeyValueStorage } from '../../engine/storage';
import type { Album, Artist, Fetch } from '../../engine/types';

export const WARMUP_PARALLEL = 4;
export const WARMUP_START_DELAY_MS = 1200;
const WHOLE_LIBRARY = 100000;

/** The library, as far as the warm-up uses it. */
export interface WarmupLibrary {
  getAllAlbums(type: string, extra: Record<string, never>, max: number): Promise<readonly Album[]>;
  getArtists(): Promise<readonly Artist[]>;
  getCoverUrl(id: string, size: number): string | undefined;
}

export interface WarmupFlags {
  done: boolean;
  dismissed: boolean;
}

export function readWarmupFlags(storage: KeyValueStorage): WarmupFlags {
  return {
    done: readFlag(storage, STORAGE_KEYS.warmupArtDone, false),
    dismissed: readFlag(storage, STORAGE_KEYS.warmupArtDismissed, false),
  };
}

export function writeWarmupFlags(storage: KeyValueStorage, flags: Partial<WarmupFlags>): void {
  if (flags.done !== undefined) writeFlag(storage, STORAGE_KEYS.warmupArtDone, flags.done);
  if (flags.dismissed !== undefined) writeFlag(storage, STORAGE_KEYS.warmupArtDismissed, flags.dismissed);
}

/** Album covers (where the album has one), then artist ids; a failing list counts as empty. */
export async function warmupCoverIds(library: WarmupLibrary): Promise<string[]> {
  const [albums, artists] = await Promise.all([
    library.getAllAlbums('alphabeticalByName', {}, WHOLE_LIBRARY).catch(() => []),
    library.getArtists().catch(() => []),
  ]);
  const albumCovers = albums.flatMap((album) => (album.coverArt ? [album.coverArt] : []));
  return [...albumCovers, ...artists.map((artist) => artist.id)];
}

export interface WarmupRun {
  onProgress(done: number, total: number): void;
  /** Checked before each fetch: workers stop taking ids once it is true. */
  cancelled(): boolean;
}

/**
 * Fetches every cover (failures count as done) at the size album tiles ask for when they are
 * `coverWidth` CSS pixels wide. Resolves with the number done and the total.
 */
export async function runWarmup(
  library: WarmupLibrary,
  fetch: Fetch,
  run: WarmupRun,
  coverWidth: number,
): Promise<{ done: number; total: number }> {
  const ids = await warmupCoverIds(library);
  const total = ids.length;
  let next = 0;
  let done = 0;
  run.onProgress(0, total);
  // The size album tiles ask for, so that the guest server's cache holds the covers they show.
  const size = shownCoverStep(coverWidth);
  const worker = async () => {
    while (next < total && !run.cancelled()) {
      const url = library.getCoverUrl(ids[next++], size);
      if (url) {
        try {
          const response = await fetch(url);
          await response.arrayBuffer();
        } catch {
          // A cover that fails now is fetched on demand later.
        }
      }
      done += 1;
      run.onProgress(done, total);
    }
  };
  await Promise.all(Array.from({ length: Math.min(WARMUP_PARALLEL, total) }, worker));
  return { done, total };
}
