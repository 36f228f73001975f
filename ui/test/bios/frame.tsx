// Renders a screen inside the frame's contexts with real engine objects on in-memory storage and a
// fake network, and a navigation that records what the screen asked for.

import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import {
  ConnectionContext,
  NavigationContext,
  ServicesContext,
  type Connection,
  type Navigation,
} from '../../src/app/context';
import { createServices, type Services } from '../../src/app/services';
import type { Clock, TimerId } from '../../src/engine/clock';
import { LibraryClient } from '../../src/engine/sources/library';
import { SubsonicClient } from '../../src/engine/sources/subsonic';
import { MemoryStorage, type FakeNet } from '../support/fake-net';

export const NAV = 'http://nav.test';

/** A music server client whose requests go to the fake network. */
export function serverClient(net: FakeNet): LibraryClient {
  const options = { fetch: net.fetch, queueBase: () => '' };
  return new LibraryClient(new SubsonicClient({ url: NAV, username: 'kiosk', password: 'secret' }, options), options);
}

/** A clock whose time moves only when told, or when a timer is set (it then fires at once). */
export function manualClock(start = 0): Clock & { time: number } {
  const clock = {
    time: start,
    now: () => clock.time,
    setTimeout(callback: () => void, ms: number): TimerId {
      clock.time += Math.max(0, ms);
      queueMicrotask(callback);
      return 0 as unknown as TimerId;
    },
    clearTimeout: () => undefined,
    setInterval: () => 0 as unknown as TimerId,
    clearInterval: () => undefined,
  };
  return clock;
}

export function navigationSpy(overrides: Partial<Navigation> = {}): Navigation {
  return {
    view: 'home',
    navigate: vi.fn(),
    openAlbum: vi.fn(),
    openArtist: vi.fn(),
    openGenre: vi.fn(),
    openYear: vi.fn(),
    back: vi.fn(),
    libraryRefresh: 0,
    searchReset: 0,
    ...overrides,
  };
}

export interface FrameOptions {
  services?: Services;
  connection?: Partial<Connection>;
  navigation?: Navigation;
}

export function inFrame(ui: ReactNode, options: FrameOptions = {}) {
  const services = options.services ?? createServices({ storage: new MemoryStorage() });
  const connection: Connection = { client: null, localClient: null, ...options.connection };
  const navigation = options.navigation ?? navigationSpy();
  const tree = (content: ReactNode, nav: Navigation = navigation) => (
    <ServicesContext.Provider value={services}>
      <ConnectionContext.Provider value={connection}>
        <NavigationContext.Provider value={nav}>{content}</NavigationContext.Provider>
      </ConnectionContext.Provider>
    </ServicesContext.Provider>
  );
  const view = render(tree(ui));
  return {
    ...view,
    services,
    navigation,
    /** Renders again with another navigation state (a library refresh, …). */
    rerenderWith: (nav: Navigation) => view.rerender(tree(ui, nav)),
  };
}

/** A promise with its resolve function, to hold an answer back. */
export function held<T>() {
  let release!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (release = resolve));
  return { promise, release };
}
