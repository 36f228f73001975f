import { describe, expect, it } from 'vitest';
import { DEFAULT_PREFERENCES, type Album, type Preferences } from '../../src/engine/types';
import {
  INITIAL_NAVIGATION,
  fallbackView,
  navigationReducer,
  stripTabs,
  type NavigationAction,
  type NavigationState,
} from '../../src/navigation/model';

const ALBUM: Album = { id: 'al-1', name: 'Kind of Blue', artist: 'Miles Davis' };
const prefs = (patch: Partial<Preferences> = {}): Preferences => ({ ...DEFAULT_PREFERENCES, ...patch });

function run(actions: NavigationAction[], state: NavigationState = INITIAL_NAVIGATION): NavigationState {
  return actions.reduce(navigationReducer, state);
}

describe('tab strip', () => {
  it.each([
    ['the default order, Radio last', {}, ['home', 'newest', 'artists', 'albums', 'genres', 'years', 'shuffle', 'favorites', 'playlists', 'radio']],
    ['switched-off tabs dropped', { tabNewest: false, autoDj: false, radio: false }, ['home', 'artists', 'albums', 'genres', 'years', 'shuffle', 'playlists']],
    // tabOrder as stored text may miss ids when read by an older writer; the strip still shows them.
    ['ids missing from the order come after the listed ones', { tabOrder: ['albums', 'home'] }, ['albums', 'home', 'newest', 'artists', 'genres', 'years', 'shuffle', 'favorites', 'playlists', 'radio']],
  ] as const)('%s', (_name, patch, expected) => {
    expect(stripTabs(prefs(patch as Partial<Preferences>))).toEqual(expected);
  });

  it.each([
    [{}, 'home'],
    [{ tabHome: false, tabNewest: false }, 'artists'],
    [{ tabHome: false, tabNewest: false, tabArtists: false, tabAlbums: false, tabGenres: false, tabYears: false, tabRandom: false, autoDj: false, savedPlaylists: false }, 'home'],
  ] as const)('falls back from a switched-off tab to the first enabled one (%j)', (patch, expected) => {
    expect(fallbackView(prefs(patch))).toBe(expected);
  });
});

describe('navigation', () => {
  it('opens details on a stack and walks back down it, keeping the subjects', () => {
    const state = run([
      { type: 'navigate', view: 'albums', now: 1000 },
      { type: 'open', subject: { view: 'album-detail', album: ALBUM }, now: 2000 },
      { type: 'open', subject: { view: 'artist-detail', artist: { id: 'ar-1', name: 'Miles Davis' } }, now: 3000 },
      { type: 'back', now: 4000 },
    ]);
    expect(state.view).toBe('album-detail');
    expect(state.backStack).toEqual(['albums']);
    expect(state.album).toBe(ALBUM);
    expect(state.artist?.id).toBe('ar-1');
    expect(run([{ type: 'back', now: 5000 }], state).view).toBe('albums');
  });

  it('ignores opening and back within 350 ms of the last change', () => {
    const opened = run([
      { type: 'navigate', view: 'albums', now: 1000 },
      { type: 'open', subject: { view: 'album-detail', album: ALBUM }, now: 1349 },
    ]);
    expect(opened.view).toBe('albums');

    const detail = run([{ type: 'open', subject: { view: 'album-detail', album: ALBUM }, now: 1350 }], opened);
    expect(detail.view).toBe('album-detail');
    // The same tap landing on the detail screen's Back button, or on another album.
    expect(run([{ type: 'back', now: 1600 }], detail)).toBe(detail);
    expect(run([{ type: 'open', subject: { view: 'genre-detail', genre: 'Jazz' }, now: 1600 }], detail)).toBe(detail);
    // Tab switches are never guarded.
    expect(run([{ type: 'navigate', view: 'home', now: 1400 }], detail).view).toBe('home');
  });

  it('goes back to albums with an empty stack, building that page', () => {
    const state = run([{ type: 'back', now: 1000 }]);
    expect(state.view).toBe('albums');
    expect(state.visited).toEqual(['home', 'albums']);
  });

  it('a tab switch discards the details, empties the stack and counts search entries', () => {
    const state = run([
      { type: 'navigate', view: 'genres', now: 1000 },
      { type: 'open', subject: { view: 'genre-detail', genre: 'Jazz' }, now: 2000 },
      { type: 'open', subject: { view: 'year-detail', yearKey: '1959' }, now: 3000 },
      { type: 'navigate', view: 'search', now: 4000 },
      { type: 'navigate', view: 'search', now: 4100 },
    ]);
    expect(state).toMatchObject({ view: 'search', backStack: [], genre: null, yearKey: null, searchReset: 2 });
    expect(state.visited).toEqual(['home', 'genres', 'search']);
  });

  it('redirects away from a switched-off tab to the first enabled one and builds it', () => {
    const onRadio = run([{ type: 'navigate', view: 'radio', now: 1000 }]);
    const off = prefs({ radio: false, tabHome: false });
    const state = run([{ type: 'redirect', prefs: off, now: 1100 }], onRadio);
    expect(state.view).toBe('newest');
    expect(state.visited).toContain('newest');
    // Details and Search are never redirected.
    expect(run([{ type: 'redirect', prefs: off, now: 1200 }], state)).toBe(state);
    const detail = run([{ type: 'open', subject: { view: 'album-detail', album: ALBUM }, now: 2000 }], state);
    expect(run([{ type: 'redirect', prefs: off, now: 2100 }], detail)).toBe(detail);
  });
});
