// The navigation model: every view the frame can show, the header's tabs (which views are tabs,
// the switch that enables each, their order and where to go when the current one is switched
// off), and navigation between the tabs and the detail screens as a reducer over plain state: tab
// switches, opening details (which stack up), back, and the redirect away from a tab that was
// switched off. Opening and back are ignored within 350 ms of the previous change, so the tap
// that opened a screen cannot also act on it.

import { TAB_IDS, type Album, type Artist, type NavTabStyle, type Preferences, type TabId } from '../engine/types';

/** Every page the frame can show. */
export type ViewId = TabId | 'radio' | 'search' | DetailViewId;
export type DetailViewId = 'album-detail' | 'artist-detail' | 'genre-detail' | 'year-detail';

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

export const NAVIGATION_GUARD_MS = 350;

export type ArtistSubject = Pick<Artist, 'id' | 'name'> & Partial<Artist>;

export type DetailSubject =
  | { view: 'album-detail'; album: Album }
  | { view: 'artist-detail'; artist: ArtistSubject }
  | { view: 'genre-detail'; genre: string }
  | { view: 'year-detail'; yearKey: string };

export interface Subjects {
  album: Album | null;
  artist: ArtistSubject | null;
  genre: string | null;
  yearKey: string | null;
}

export interface NavigationState extends Subjects {
  view: ViewId;
  /** Tab pages built so far; they stay built while hidden. */
  visited: readonly TabView[];
  backStack: readonly ViewId[];
  /** Time of the last change of view (ms), for the guard. */
  lastChange: number;
  searchReset: number;
}

export type NavigationAction =
  | { type: 'navigate'; view: TabView; now: number }
  | { type: 'open'; subject: DetailSubject; now: number }
  | { type: 'back'; now: number }
  | { type: 'redirect'; prefs: Preferences; now: number };

const NO_SUBJECTS: Subjects = { album: null, artist: null, genre: null, yearKey: null };

export const INITIAL_NAVIGATION: NavigationState = {
  view: 'home',
  visited: ['home'],
  backStack: [],
  lastChange: -Infinity,
  searchReset: 0,
  ...NO_SUBJECTS,
};

function visit(visited: readonly TabView[], view: ViewId): readonly TabView[] {
  return isTabView(view) && !visited.includes(view) ? [...visited, view] : visited;
}

function guarded(state: NavigationState, now: number): boolean {
  return now - state.lastChange < NAVIGATION_GUARD_MS;
}

function subjectPatch(subject: DetailSubject): Partial<Subjects> {
  switch (subject.view) {
    case 'album-detail':
      return { album: subject.album };
    case 'artist-detail':
      return { artist: subject.artist };
    case 'genre-detail':
      return { genre: subject.genre };
    case 'year-detail':
      return { yearKey: subject.yearKey };
  }
}

function switchTab(state: NavigationState, view: TabView, now: number): NavigationState {
  return {
    ...state,
    ...NO_SUBJECTS,
    view,
    visited: visit(state.visited, view),
    backStack: [],
    lastChange: now,
    searchReset: view === 'search' ? state.searchReset + 1 : state.searchReset,
  };
}

export function navigationReducer(state: NavigationState, action: NavigationAction): NavigationState {
  switch (action.type) {
    case 'navigate':
      return switchTab(state, action.view, action.now);
    case 'open':
      if (guarded(state, action.now)) return state;
      return {
        ...state,
        ...subjectPatch(action.subject),
        view: action.subject.view,
        backStack: [...state.backStack, state.view],
        lastChange: action.now,
      };
    case 'back': {
      if (guarded(state, action.now)) return state;
      const view = state.backStack.at(-1) ?? 'albums';
      return {
        ...state,
        view,
        visited: visit(state.visited, view),
        backStack: state.backStack.slice(0, -1),
        lastChange: action.now,
      };
    }
    case 'redirect': {
      if (isViewEnabled(state.view, action.prefs)) return state;
      return switchTab(state, fallbackView(action.prefs), action.now);
    }
  }
}

export function isDetailView(view: ViewId): view is DetailViewId {
  return view.endsWith('-detail');
}

/** The tab strip styles with the names the settings offer them under. */
export const NAV_TAB_STYLES: ReadonlyArray<{ value: NavTabStyle; label: string }> = [
  { value: 'track', label: 'Track' },
  { value: 'gradient', label: 'Gradient' },
  { value: 'soft', label: 'Soft tint' },
  { value: 'glass', label: 'Glass' },
  { value: 'outline', label: 'Outline' },
  { value: 'minimal', label: 'Minimal' },
];

/** The strip style in force; an unknown value counts as "soft". */
export function navTabStyle(value: unknown): NavTabStyle {
  return NAV_TAB_STYLES.some((style) => style.value === value) ? (value as NavTabStyle) : 'soft';
}
