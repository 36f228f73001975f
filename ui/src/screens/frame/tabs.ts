// The header's tabs: which views are tabs, the switch that enables each, their order in the strip,
// and where the interface goes when the current tab is switched off.

import type { ViewId } from '../../app/context';
import { TAB_IDS, type Preferences, type TabId } from '../../engine/types';

/** A view that is reached from the header (a tab, Radio or Search). */
export type TabView = TabId | 'radio' | 'search';

export const TAB_LABELS: Record<TabId | 'radio', string> = {
  home: 'Home',
  newest: 'Newest',
  artists: 'Artists',
  albums: 'Albums',
  genres: 'Genres',
  years: 'Years',
  shuffle: 'Random',
  favorites: 'Auto DJ',
  playlists: 'Playlists',
  radio: 'Radio',
};

/** The switch of each browse tab. */
export const TAB_SWITCHES: Readonly<Record<TabId, keyof Preferences>> = {
  home: 'tabHome',
  newest: 'tabNewest',
  artists: 'tabArtists',
  albums: 'tabAlbums',
  genres: 'tabGenres',
  years: 'tabYears',
  shuffle: 'tabRandom',
  favorites: 'autoDj',
  playlists: 'savedPlaylists',
};

const ENABLING_PREFERENCE: Readonly<Record<TabId | 'radio', keyof Preferences>> = { ...TAB_SWITCHES, radio: 'radio' };

const UNLISTED_POSITION = 999;

export function isTabView(view: ViewId): view is TabView {
  return view === 'search' || view in ENABLING_PREFERENCE;
}

/** Whether a view may be shown: a tab whose switch is off may not; every other view may. */
export function isViewEnabled(view: ViewId, prefs: Preferences): boolean {
  if (view === 'search' || !(view in ENABLING_PREFERENCE)) return true;
  return prefs[ENABLING_PREFERENCE[view as TabId | 'radio']] === true;
}

/** The tabs of the strip, in order: the enabled browse tabs by `tabOrder`, then Radio. */
export function stripTabs(prefs: Preferences): (TabId | 'radio')[] {
  const order: readonly string[] = Array.isArray(prefs.tabOrder) ? prefs.tabOrder : [];
  const position = (id: TabId) => {
    const index = order.indexOf(id);
    return index < 0 ? UNLISTED_POSITION : index;
  };
  const tabs: (TabId | 'radio')[] = TAB_IDS.filter((id) => isViewEnabled(id, prefs)).sort(
    (a, b) => position(a) - position(b),
  );
  if (isViewEnabled('radio', prefs)) tabs.push('radio');
  return tabs;
}

/** Where to go when the current view is a switched-off tab: the first enabled tab, else "home". */
export function fallbackView(prefs: Preferences): TabId {
  return TAB_IDS.find((id) => isViewEnabled(id, prefs)) ?? 'home';
}
