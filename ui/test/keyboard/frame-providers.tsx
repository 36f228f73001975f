// Renders a component inside the frame's contexts with real engine objects over in-memory
// storage, for the component tests of the setup, search and keyboard groups.

import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import {
  ConnectionContext,
  NavigationContext,
  OverlaysContext,
  ServicesContext,
  type Connection,
  type FrameOverlays,
  type Navigation,
} from '../../src/app/context';
import { createServices, type Services } from '../../src/app/services';
import type { KeyValueStorage } from '../../src/engine/storage';
import { MemoryStorage } from '../support/fake-net';

export interface FrameSetup {
  storage?: KeyValueStorage;
  services?: Services;
  connection?: Connection;
  navigation?: Partial<Navigation>;
  overlays?: Partial<FrameOverlays>;
}

/** What the frame would do, recorded. */
export interface FrameLog {
  opened: { kind: string; subject: unknown }[];
  settingsOpen: boolean[];
}

export function frameValues(setup: FrameSetup = {}) {
  const services = setup.services ?? createServices({ storage: setup.storage ?? new MemoryStorage() });
  const log: FrameLog = { opened: [], settingsOpen: [] };
  const navigation: Navigation = {
    view: 'search',
    navigate: (view) => log.opened.push({ kind: 'navigate', subject: view }),
    openAlbum: (album) => log.opened.push({ kind: 'album', subject: album }),
    openArtist: (artist) => log.opened.push({ kind: 'artist', subject: artist }),
    openGenre: (genre) => log.opened.push({ kind: 'genre', subject: genre }),
    openYear: (year) => log.opened.push({ kind: 'year', subject: year }),
    back: () => log.opened.push({ kind: 'back', subject: null }),
    libraryRefresh: 0,
    searchReset: 0,
    ...setup.navigation,
  };
  const overlays: FrameOverlays = {
    lyrics: null,
    lyricsLoading: false,
    lyricsOpen: false,
    setLyricsOpen: () => {},
    phoneQueueOpen: false,
    setPhoneQueueOpen: () => {},
    settingsOpen: false,
    setSettingsOpen: (open) => log.settingsOpen.push(open),
    queueInfo: null,
    artCacheCleared: 0,
    notifyArtCacheCleared: () => {},
    ...setup.overlays,
  };
  const connection = setup.connection ?? { client: null, localClient: null };
  const wrap = (children: ReactNode, changed: Partial<Navigation> = {}) => (
    <ServicesContext.Provider value={services}>
      <ConnectionContext.Provider value={connection}>
        <NavigationContext.Provider value={{ ...navigation, ...changed }}>
          <OverlaysContext.Provider value={overlays}>{children}</OverlaysContext.Provider>
        </NavigationContext.Provider>
      </ConnectionContext.Provider>
    </ServicesContext.Provider>
  );
  return { services, navigation, overlays, connection, log, wrap };
}

/**
 * Renders inside the frame's contexts; `rerender` keeps the same engine objects and may change
 * the navigation values (the current view, the reset counters).
 */
export function renderInFrame(ui: ReactNode, setup: FrameSetup = {}) {
  const frame = frameValues(setup);
  const result = render(frame.wrap(ui));
  return {
    ...frame,
    ...result,
    rerender: (next: ReactNode, navigation: Partial<Navigation> = {}) => result.rerender(frame.wrap(next, navigation)),
  };
}
