// Renders a component inside the app frame's contexts with real engine objects on in-memory
// storage: a music server client on a fake network, a navigation of spies and overlays that keep
// their flags in React state like the frame's.

import { render } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { vi, type Mock } from 'vitest';
import {
  ConnectionContext,
  NavigationContext,
  OverlaysContext,
  ServicesContext,
  type Connection,
  type FrameOverlays,
  type Navigation,
} from '../../src/hooks/context';
import { createServices, type Services, type ServicesOptions } from '../../src/app/services';
import { PageWrapper } from '../../src/components/page/page-wrapper';
import { LibraryClient } from '../../src/engine/sources/library';
import { SubsonicClient } from '../../src/engine/sources/subsonic';
import type { Preferences } from '../../src/engine/types';
import { FakeNet, MemoryStorage, seededRandom } from './fake-net';

export const NAV = 'http://nav.test';

/** A merged library client whose music server requests go to the fake network. */
export function serverClient(net: FakeNet, random: () => number = seededRandom(1)): LibraryClient {
  const options = { fetch: net.fetch, random, queueBase: () => '' };
  return new LibraryClient(new SubsonicClient({ url: NAV, username: 'kiosk', password: 'secret' }, options), options);
}

/** A navigation whose actions are spies. */
export type NavigationSpy = Navigation & { [K in keyof Navigation]: Navigation[K] extends (...args: never[]) => unknown ? Mock<Navigation[K]> : Navigation[K] };

export function navigationSpy(values: Partial<Navigation> = {}): NavigationSpy {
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
    ...values,
  } as NavigationSpy;
}

/** How the overlays start. */
export type OverlayStart = Partial<Pick<FrameOverlays, 'lyrics' | 'lyricsLoading' | 'lyricsOpen' | 'phoneQueueOpen' | 'settingsOpen' | 'queueInfo' | 'artCacheCleared'>>;

/** The overlays as the component last saw them; the setters are spies that also change the state. */
export interface OverlaysHandle {
  current: FrameOverlays;
  setLyricsOpen: Mock<(open: boolean) => void>;
  setPhoneQueueOpen: Mock<(open: boolean) => void>;
  setSettingsOpen: Mock<(open: boolean) => void>;
  notifyArtCacheCleared: Mock<() => void>;
  /** What the guest link would do when it resolves the addresses again. */
  setQueueInfo(info: FrameOverlays['queueInfo']): void;
}

export interface FrameOptions extends ServicesOptions {
  /** Otherwise created on `storage` (in-memory by default), `bridge` and `clock`. */
  services?: Services;
  prefs?: Partial<Preferences>;
  connection?: Partial<Connection>;
  /** Hands the server client to the player (and so to the favourites), as the session does. */
  bindPlayer?: boolean;
  navigation?: Partial<Navigation>;
  overlays?: OverlayStart;
  /** Renders inside a page wrapper (scroll container and letter rail). */
  page?: boolean;
}

export function renderInFrame(ui: ReactNode, options: FrameOptions = {}) {
  const services = options.services ?? createServices({ ...options, storage: options.storage ?? new MemoryStorage() });
  if (options.prefs) services.prefs.write({ ...services.prefs.read(), ...options.prefs });
  const connection: Connection = { client: null, localClient: null, ...options.connection };
  if (options.bindPlayer && connection.client) services.player.setClient(connection.client);
  const navigation = navigationSpy(options.navigation);

  const state: { set?: Partial<Record<'lyricsOpen' | 'phoneQueueOpen' | 'settingsOpen', (open: boolean) => void>>; bump?: () => void } = {};
  const overlays: OverlaysHandle = {
    current: null as unknown as FrameOverlays,
    setLyricsOpen: vi.fn((open: boolean) => state.set?.lyricsOpen?.(open)),
    setPhoneQueueOpen: vi.fn((open: boolean) => state.set?.phoneQueueOpen?.(open)),
    setSettingsOpen: vi.fn((open: boolean) => state.set?.settingsOpen?.(open)),
    notifyArtCacheCleared: vi.fn(() => state.bump?.()),
    setQueueInfo: () => {},
  };

  function Overlays({ children }: { children: ReactNode }) {
    const start = options.overlays ?? {};
    const [lyricsOpen, setLyricsOpen] = useState(start.lyricsOpen ?? false);
    const [phoneQueueOpen, setPhoneQueueOpen] = useState(start.phoneQueueOpen ?? false);
    const [settingsOpen, setSettingsOpen] = useState(start.settingsOpen ?? false);
    const [queueInfo, setQueueInfo] = useState(start.queueInfo ?? null);
    const [artCacheCleared, setArtCacheCleared] = useState(start.artCacheCleared ?? 0);
    state.set = { lyricsOpen: setLyricsOpen, phoneQueueOpen: setPhoneQueueOpen, settingsOpen: setSettingsOpen };
    state.bump = () => setArtCacheCleared((count) => count + 1);
    overlays.setQueueInfo = setQueueInfo;
    overlays.current = {
      lyrics: start.lyrics ?? null,
      lyricsLoading: start.lyricsLoading ?? false,
      lyricsOpen,
      setLyricsOpen: overlays.setLyricsOpen,
      phoneQueueOpen,
      setPhoneQueueOpen: overlays.setPhoneQueueOpen,
      settingsOpen,
      setSettingsOpen: overlays.setSettingsOpen,
      queueInfo,
      artCacheCleared,
      notifyArtCacheCleared: overlays.notifyArtCacheCleared,
    };
    return <OverlaysContext.Provider value={overlays.current}>{children}</OverlaysContext.Provider>;
  }

  const tree = (content: ReactNode, changed: Partial<Navigation>) => (
    <ServicesContext.Provider value={services}>
      <ConnectionContext.Provider value={connection}>
        <NavigationContext.Provider value={{ ...navigation, ...changed }}>
          <Overlays>{options.page ? <PageWrapper hidden={false}>{content}</PageWrapper> : content}</Overlays>
        </NavigationContext.Provider>
      </ConnectionContext.Provider>
    </ServicesContext.Provider>
  );
  const result = render(tree(ui, {}));
  return {
    ...result,
    services,
    player: services.player,
    connection,
    client: connection.client,
    navigation,
    overlays,
    /** Renders again with the same engine objects; `changed` replaces navigation values (the view, the counters). */
    rerender: (next: ReactNode, changed: Partial<Navigation> = {}) => result.rerender(tree(next, changed)),
  };
}

/** A scroll container's size; its content is as high as the view unless given. */
export interface ScrollerSize {
  width: number;
  height: number;
  contentHeight?: number;
}

/**
 * happy-dom lays nothing out: gives the scroll containers with the given classes a size, so
 * virtualised lists build their first rows.
 */
export function sizeScrollers(sizes: Record<string, ScrollerSize>): void {
  const dimensions = [
    ['clientHeight', (size: ScrollerSize) => size.height],
    ['clientWidth', (size: ScrollerSize) => size.width],
    ['scrollHeight', (size: ScrollerSize) => size.contentHeight ?? size.height],
  ] as const;
  for (const [property, dimension] of dimensions) {
    const base = Object.getOwnPropertyDescriptor(HTMLElement.prototype, property);
    Object.defineProperty(HTMLElement.prototype, property, {
      configurable: true,
      get(this: HTMLElement) {
        const sized = Object.keys(sizes).find((name) => this.classList.contains(name));
        return sized ? dimension(sizes[sized]) : (base?.get?.call(this) ?? 0);
      },
    });
  }
  // Each sized container sits at the top left of the viewport.
  const rect = HTMLElement.prototype.getBoundingClientRect;
  HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
    const sized = Object.keys(sizes).find((name) => this.classList.contains(name));
    return sized ? new DOMRect(0, 0, sizes[sized].width, sizes[sized].height) : rect.call(this);
  };
}

/** Page scroll containers the size of a 1280x800 page. */
export function sizePageScrollers(): void {
  sizeScrollers({ 'page-scroll': { width: 1280, height: 800 } });
}

/** A promise with its resolve function, to hold an answer back. */
export function held<T>() {
  let release!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (release = resolve));
  return { promise, release };
}
