// Songs and albums as the browse screens' fake music server answers them, and a browse page in
// the frame: a clock the test moves, a fake music server bound to the player, a page wrapper.

import type { ReactNode } from 'react';
import { vi } from 'vitest';
import type { Navigation } from '../../src/hooks/context';
import type { Album, Preferences, Song } from '../../src/engine/types';
import { steppedClock } from '../support/clocks';
import { FakeNet, seededRandom } from '../support/fake-net';
import { NAV, renderInFrame, serverClient, sizePageScrollers } from '../support/frame';

sizePageScrollers();

export function makeSong(id: string, extra: Partial<Song> = {}): Song {
  return { id, title: `Song ${id}`, artist: 'Artist', album: 'Album', duration: 61, ...extra };
}

export function makeAlbum(id: string, extra: Partial<Album> = {}): Album {
  return { id, name: `Album ${id}`, artist: 'Artist', artistId: 'ar1', songCount: 2, ...extra };
}

export interface BrowseOptions {
  /** Subsonic methods of the fake music server. */
  server?: Record<string, (query: URLSearchParams) => unknown>;
  prefs?: Partial<Preferences>;
  view?: Navigation['view'];
}

export function renderBrowse(ui: ReactNode, options: BrowseOptions = {}) {
  // Look-ups of outside services (album notes) never leave the test.
  vi.stubGlobal('fetch', () => Promise.reject(new TypeError('no network in tests')));
  const clock = steppedClock();
  const net = new FakeNet().subsonic(NAV, { getStarred2: () => ({ starred2: {} }), ...options.server });
  const frame = renderInFrame(ui, {
    clock,
    prefs: { artistBios: false, ...options.prefs },
    connection: { client: serverClient(net, seededRandom(2)) },
    bindPlayer: true,
    navigation: { view: options.view ?? 'albums' },
    page: true,
  });
  return { ...frame, net, advance: clock.advance };
}
