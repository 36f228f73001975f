// One owner of the physical keyboard at a time. Screens and overlays take the keys while they
// are shown; the owner on top gets every key press (and paste), the ones under it get nothing
// until it lets go. Overlays (panels, dialogs, the screensaver) always sit above pages, so a page
// that becomes current under an open overlay still waits its turn.

export type KeyLayer = 'page' | 'overlay';

export interface KeyOwner {
  onKey(event: KeyboardEvent): void;
  onPaste?(event: ClipboardEvent): void;
}

interface Entry {
  owner: KeyOwner;
  layer: KeyLayer;
}

const LAYER_RANK: Record<KeyLayer, number> = { page: 0, overlay: 1 };

/** The owners of one window's keys, latest on top within each layer. */
export class KeyOwners {
  private readonly entries: Entry[] = [];
  private listening = false;

  constructor(private readonly target: Window) {}

  /** Takes the keys until the returned function is called. */
  take(owner: KeyOwner, layer: KeyLayer = 'page'): () => void {
    const entry: Entry = { owner, layer };
    // Above every entry of its layer and below every entry of a higher one.
    const at = this.entries.findIndex((other) => LAYER_RANK[other.layer] > LAYER_RANK[layer]);
    this.entries.splice(at === -1 ? this.entries.length : at, 0, entry);
    this.listen();
    return () => {
      const index = this.entries.indexOf(entry);
      if (index !== -1) this.entries.splice(index, 1);
      if (this.entries.length === 0) this.stopListening();
    };
  }

  /** The owner that gets the keys now, if any. */
  top(): KeyOwner | undefined {
    return this.entries.at(-1)?.owner;
  }

  private readonly dispatchKey = (event: KeyboardEvent) => this.top()?.onKey(event);
  private readonly dispatchPaste = (event: ClipboardEvent) => this.top()?.onPaste?.(event);

  private listen(): void {
    if (this.listening) return;
    this.listening = true;
    this.target.addEventListener('keydown', this.dispatchKey);
    this.target.addEventListener('paste', this.dispatchPaste);
  }

  private stopListening(): void {
    this.listening = false;
    this.target.removeEventListener('keydown', this.dispatchKey);
    this.target.removeEventListener('paste', this.dispatchPaste);
  }
}

/** The page's keyboard. */
export const pageKeys = new KeyOwners(window);
