// Rules of the browse tab rows: swapping a tab with its neighbour, and keeping Home on while it is
// the only tab left.

import type { Preferences, TabId } from '../../engine/types';
import { TAB_SWITCHES } from '../../navigation/model';

/** The order with the tab at `index` swapped with its neighbour; unchanged at either end. */
export function moveTab(order: readonly TabId[], index: number, delta: -1 | 1): TabId[] {
  const moved = [...order];
  const target = index + delta;
  if (index < 0 || index >= order.length || target < 0 || target >= order.length) return moved;
  [moved[index], moved[target]] = [moved[target], moved[index]];
  return moved;
}

/** Home cannot be switched off while every other browse tab is off. */
export function homeLocked(prefs: Preferences): boolean {
  return (Object.keys(TAB_SWITCHES) as TabId[])
    .filter((id) => id !== 'home')
    .every((id) => !prefs[TAB_SWITCHES[id]]);
}
