// Renders the playback surfaces inside the frame's contexts: real engine objects on in-memory
// storage, a music server client on a fake network, a recording navigation and overlays that keep
// their flags in React state like the frame's.

import { render } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { vi } from 'vitest';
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
import type { Lyrics, Preferences, Song } from '../../src/engine/types';
import { LibraryClient } from '../../src/engine/sources/library';
import { SubsonicClient } from '../../src/engine/sources/subsonic';
import type { QueueInfo } from '../../src/native';
import { FakeNet, MemoryStorage } from '../support/fake-net';

export const NAV = 'http://nav.test';

export function serverClient(net: FakeNet): LibraryClient {
  const options = { fetch: net.fetch, queueBase: () => '' };
  return new LibraryClient(new SubsonicClient({ url: NAV, username: 'kiosk', password: 'secret' }, options), options);
}

export function song(id: string, extra: Partial<Song> = {}): Song {
  return { id, title: `Title ${id}`, artist: `Artist ${id}`, album: `Album ${id}`, albumId: `al-${id}`, ...extra };
}

export interface OverlayStart {
  lyrics?: Lyrics | null;
  lyricsLoading?: boolean;
  lyricsOpen?: boolean;
  phoneQueueOpen?: boolean;
  queueInfo?: QueueInfo | null;
}

export interface PlaybackFrameOptions {
  prefs?: Partial<Preferences>;
  net?: FakeNet;
  /** Connect a music server client (on the fake network). */
  server?: boolean;
  overlays?: OverlayStart;
}

export function renderInFrame(ui: ReactNode, options: PlaybackFrameOptions = {}) {
  const services: Services = createServices({ storage: new MemoryStorage() });
  services.prefs.write({ ...services.prefs.read(), ...options.prefs });
  const net = options.net ?? new FakeNet();
  const client = options.server ? serverClient(net) : null;
  const connection: Connection = { client, localClient: null };
  if (client) services.player.setClient(client);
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
  const overlays: { current: FrameOverlays | null; setQueueInfo?: (info: QueueInfo | null) => void } = { current: null };

  function Overlays({ children }: { children: ReactNode }) {
    const start = options.overlays ?? {};
    const [lyricsOpen, setLyricsOpen] = useState(start.lyricsOpen ?? false);
    const [phoneQueueOpen, setPhoneQueueOpen] = useState(start.phoneQueueOpen ?? false);
    const [settingsOpen, setSettingsOpen] = useState(false);
    const [queueInfo, setQueueInfo] = useState<QueueInfo | null>(start.queueInfo ?? null);
    const value: FrameOverlays = {
      lyrics: start.lyrics ?? null,
      lyricsLoading: start.lyricsLoading ?? false,
      lyricsOpen,
      setLyricsOpen,
      phoneQueueOpen,
      setPhoneQueueOpen,
      settingsOpen,
      setSettingsOpen,
      queueInfo,
      artCacheCleared: 0,
      notifyArtCacheCleared: () => {},
    };
    overlays.current = value;
    overlays.setQueueInfo = setQueueInfo;
    return <OverlaysContext.Provider value={value}>{children}</OverlaysContext.Provider>;
  }

  const view = render(
    <ServicesContext.Provider value={services}>
      <ConnectionContext.Provider value={connection}>
        <NavigationContext.Provider value={navigation}>
          <Overlays>{ui}</Overlays>
        </NavigationContext.Provider>
      </ConnectionContext.Provider>
    </ServicesContext.Provider>,
  );
  return { ...view, services, player: services.player, navigation, overlays, net, client };
}
