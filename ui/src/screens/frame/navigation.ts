// Navigation between the tabs and the detail screens, as a reducer over plain state: tab
// switches, opening details (which stack up), back, and the redirect away from a tab that was
// switched off. Opening and back are ignored within 350 ms of the previous change, so the tap
// that opened a screen cannot also act on it.

import type { DetailViewId, ViewId } from '../../app/context';
import type { Album, Artist, Preferences } from '../../engine/types';
import { fallbackView, isTabView, isViewEnabled, type TabView } from './tabs';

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
