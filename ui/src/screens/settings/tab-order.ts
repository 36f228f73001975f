// Rules of the browse tab rows: swapping a tab with its neighbour, and keeping the last tab on.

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

/** The tab that cannot be switched off: the only one still on (none while two or more are). */
export function lockedTab(prefs: Preferences): TabId | undefined {
  const on = (Object.keys(TAB_SWITCHES) as TabId[]).filter((id) => prefs[TAB_SWITCHES[id]]);
  return on.length === 1 ? on[0] : undefined;
}
