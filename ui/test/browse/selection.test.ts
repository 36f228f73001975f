import { describe, expect, it } from 'vitest';
import { EMPTY_SELECTION, selectedInOrder, tapSong, type SelectionState } from '../../src/components/selection/selection';

/** Runs taps (song id, time) from an empty selection; returns the selection and what played. */
function taps(sequence: [string, number][]): { selected: string[]; played: string[] } {
  let state: SelectionState = EMPTY_SELECTION;
  const played: string[] = [];
  for (const [id, at] of sequence) {
    const result = tapSong(state, id, at);
    state = result.state;
    if (result.play) played.push(id);
  }
  return { selected: [...state.selected].sort(), played };
}

describe('tap selection', () => {
  it.each<[string, [string, number][], string[], string[]]>([
    ['one tap selects', [['a', 0]], ['a'], []],
    ['a quick second tap plays and deselects', [['a', 0], ['a', 200]], [], ['a']],
    ['two slow taps select and deselect', [['a', 0], ['a', 350]], [], []],
    ['a quick tap on another song only selects it', [['a', 0], ['b', 100]], ['a', 'b'], []],
    ['a quick tap back on the first song counts from the last tap', [['a', 0], ['b', 100], ['a', 200]], ['b'], []],
    ['a third quick tap starts over', [['a', 0], ['a', 100], ['a', 200]], ['a'], ['a']],
    ['a selected song double-tapped plays and leaves the selection', [['a', 0], ['b', 1000], ['b', 1100]], ['a'], ['b']],
  ])('%s', (_name, sequence, selected, played) => {
    expect(taps(sequence)).toEqual({ selected, played });
  });

  it('lists the selected songs in list order, each once', () => {
    const songs = [{ id: 'c' }, { id: 'a' }, { id: 'b' }, { id: 'a' }];
    expect(selectedInOrder(songs, new Set(['a', 'c']))).toEqual([{ id: 'c' }, { id: 'a' }]);
  });
});
