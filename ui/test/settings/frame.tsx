// Renders a screen inside the frame's contexts with real engine objects on in-memory storage.
// The overlays record how often the art cache was reported cleared.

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
import { createServices, type Services, type ServicesOptions } from '../../src/app/services';
import type { Lyrics, Preferences } from '../../src/engine/types';
import { MemoryStorage } from '../support/fake-net';

export interface FrameOptions extends ServicesOptions {
  prefs?: Partial<Preferences>;
  lyrics?: Lyrics | null;
}

export function renderInFrame(ui: ReactNode, options: FrameOptions = {}) {
  const storage = options.storage ?? new MemoryStorage();
  const services: Services = createServices({ ...options, storage });
  services.prefs.write({ ...services.prefs.read(), ...options.prefs });
  const navigation: Navigation = {
    view: 'home',
    navigate: vi.fn(),
    openAlbum: vi.fn(),
    openArtist: vi.fn(),
    openGenre: vi.fn(),
    openYear: vi.fn(),
    back: vi.fn(),
    libraryRefresh: 0,
    searchReset: 0,
  };
  const overlays: FrameOverlays = {
    lyrics: options.lyrics ?? null,
    lyricsLoading: false,
    lyricsOpen: false,
    setLyricsOpen: vi.fn(),
    phoneQueueOpen: false,
    setPhoneQueueOpen: vi.fn(),
    settingsOpen: true,
    setSettingsOpen: vi.fn(),
    queueInfo: null,
    artCacheCleared: 0,
    notifyArtCacheCleared: vi.fn(),
  };
  const result = render(
    <ServicesContext.Provider value={services}>
      <ConnectionContext.Provider value={{ client: null, localClient: null }}>
        <NavigationContext.Provider value={navigation}>
          <OverlaysContext.Provider value={overlays}>{ui}</OverlaysContext.Provider>
        </NavigationContext.Provider>
      </ConnectionContext.Provider>
    </ServicesContext.Provider>,
  );
  return { ...result, services, overlays };
}
