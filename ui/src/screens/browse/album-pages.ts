// Loading of the whole album list in pages: 200 first, then 500 at a time until a page comes
// back short. Each load has a generation; pages of an older load are dropped when they arrive.
// A reload (the library was rescanned) keeps showing the previous list, replacing it page by page
// from the top, so the grid never blanks and keeps its length and scroll position meanwhile.

import type { Album } from '../../engine/types';

export const FIRST_PAGE = 200;
export const NEXT_PAGE = 500;

export interface AlbumPagesState {
  albums: readonly Album[];
  loading: boolean;
  /** The failure's message, when a page failed. */
  error: string | null;
}

export interface AlbumListSource {
  getAlbumList(type: string, size: number, offset: number): Promise<Album[]>;
}

export const NO_ALBUMS: AlbumPagesState = { albums: [], loading: false, error: null };

export class AlbumPages {
  private generation = 0;
  private state: AlbumPagesState = NO_ALBUMS;

  constructor(private readonly onChange: (state: AlbumPagesState) => void) {}

  /** Starts a new load (dropping any older one still running); resolves when it ends. */
  async load(source: AlbumListSource | null): Promise<void> {
    const generation = ++this.generation;
    const current = () => generation === this.generation;
    if (!source) {
      this.set(NO_ALBUMS);
      return;
    }
    const previous = this.state.albums;
    this.set({ albums: previous, loading: true, error: null });
    let loaded: Album[] = [];
    let offset = 0;
    let size = FIRST_PAGE;
    try {
      for (;;) {
        const page = await source.getAlbumList('alphabeticalByName', size, offset);
        if (!current()) return;
        const full = page.length === size;
        loaded = [...loaded, ...page];
        this.set({ albums: full ? [...loaded, ...previous.slice(loaded.length)] : loaded, loading: full, error: null });
        if (!full) return;
        offset += size;
        size = NEXT_PAGE;
      }
    } catch (error) {
      if (!current()) return;
      const message = error instanceof Error && error.message ? error.message : 'Failed to load albums';
      this.set({ ...this.state, loading: false, error: message });
    }
  }

  /** Stops whatever load is running: its pages are dropped. */
  cancel(): void {
    this.generation++;
  }

  private set(state: AlbumPagesState): void {
    this.state = state;
    this.onChange(state);
  }
}
