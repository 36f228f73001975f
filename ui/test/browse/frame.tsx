// Renders browse screens inside the frame's contexts and a page wrapper: real engine objects on
// in-memory storage with a hand-driven clock, a merged client over a fake music server and a
// recording navigation.

import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import {
  ConnectionContext,
  NavigationContext,
  OverlaysContext,
  ServicesContext,
  type FrameOverlays,
  type Navigation,
} from '../../src/app/context';
import { createServices } from '../../src/app/services';
import { PageWrapper } from '../../src/components/page/page-wrapper';
import { systemClock, type Clock } from '../../src/engine/clock';
import { LibraryClient } from '../../src/engine/sources/library';
import { SubsonicClient } from '../../src/engine/sources/subsonic';
import type { Album, Preferences, Song } from '../../src/engine/types';
import { FakeNet, MemoryStorage, seededRandom } from '../support/fake-net';

export const NAV = 'http://nav.test';

// happy-dom lays nothing out: give page scroll containers the size of a 1280x800 page, so
// virtualised grids build their first rows.
for (const [property, size] of [['clientHeight', 800], ['clientWidth', 1280]] as const) {
  const base = Object.getOwnPropertyDescriptor(HTMLElement.prototype, property);
  Object.defineProperty(HTMLElement.prototype, property, {
    configurable: true,
    get(this: HTMLElement) {
      return this.classList.contains('page-scroll') ? size : (base?.get?.call(this) ?? 0);
    },
  });
}

export function makeSong(id: string, extra: Partial<Song> = {}): Song {
  return { id, title: `Song ${id}`, artist: 'Artist', album: 'Album', duration: 61, ...extra };
}

export function makeAlbum(id: string, extra: Partial<Album> = {}): Album {
  return { id, name: `Album ${id}`, artist: 'Artist', artistId: 'ar1', songCount: 2, ...extra };
}

export interface BrowseFrameOptions {
  /** Subsonic methods of the fake music server. */
  server?: Record<string, (query: URLSearchParams) => unknown>;
  prefs?: Partial<Preferences>;
  view?: Navigation['view'];
}

export function renderBrowse(ui: ReactNode, options: BrowseFrameOptions = {}) {
  // Look-ups of outside services (album notes) never leave the test.
  vi.stubGlobal('fetch', () => Promise.reject(new TypeError('no network in tests')));
  let now = 1_000_000;
  const clock: Clock = { ...systemClock, now: () => now };
  const services = createServices({ storage: new MemoryStorage(), clock });
  services.prefs.write({ ...services.prefs.read(), artistBios: false, ...options.prefs });
  const net = new FakeNet().subsonic(NAV, { getStarred2: () => ({ starred2: {} }), ...options.server });
  const clientOptions = { fetch: net.fetch, random: seededRandom(2), queueBase: () => '' };
  const client = new LibraryClient(new SubsonicClient({ url: NAV, username: 'u', password: 'p' }, clientOptions), clientOptions);
  services.player.setClient(client);
  const navigation: Navigation = {
    view: options.view ?? 'albums',
    navigate: vi.fn(),
    openAlbum: vi.fn(),
    openArtist: vi.fn(),
    openGenre: vi.fn(),
    openYear: vi.fn(),
    back: vi.fn(),
    libraryRefresh: 0,
    searchReset: 0,
  };
  const overlays = {} as FrameOverlays;
  const tree = (
    <ServicesContext.Provider value={services}>
      <ConnectionContext.Provider value={{ client, localClient: null }}>
        <NavigationContext.Provider value={navigation}>
          <OverlaysContext.Provider value={overlays}>
            <PageWrapper hidden={false}>{ui}</PageWrapper>
          </OverlaysContext.Provider>
        </NavigationContext.Provider>
      </ConnectionContext.Provider>
    </ServicesContext.Provider>
  );
  const rendered = render(tree);
  return { ...rendered, services, net, client, navigation, advance: (ms: number) => (now += ms) };
}
