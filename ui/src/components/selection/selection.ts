// Song selection by tapping: a tap toggles a song; a second tap on the same song within 350 ms
// of the first instead takes it out of the selection and asks for it to play alone.

export const DOUBLE_TAP_MS = 350;

export interface SelectionState {
  selected: ReadonlySet<string>;
  lastTap: { id: string; at: number } | null;
}

export const EMPTY_SELECTION: SelectionState = { selected: new Set(), lastTap: null };

export interface TapResult {
  state: SelectionState;
  /** The song was double-tapped: play it alone. */
  play: boolean;
}

export function tapSong(state: SelectionState, id: string, now: number): TapResult {
  const selected = new Set(state.selected);
  const last = state.lastTap;
  if (last && last.id === id && now - last.at < DOUBLE_TAP_MS) {
    selected.delete(id);
    return { state: { selected, lastTap: null }, play: true };
  }
  if (selected.has(id)) selected.delete(id);
  else selected.add(id);
  return { state: { selected, lastTap: { id, at: now } }, play: false };
}

/** The selected songs in list order, each id once. */
export function selectedInOrder<T extends { id: string }>(songs: readonly T[], selected: ReadonlySet<string>): T[] {
  const seen = new Set<string>();
  return songs.filter((song) => selected.has(song.id) && !seen.has(song.id) && seen.add(song.id));
}
