// The kiosk's engine objects, built once when the interface starts. Screens reach them through
// `useServices()`; the connected music clients are handed in later by the setup steps.

import { createAudioTap } from '../engine/audio-graph';
import { systemClock, type Clock } from '../engine/clock';
import { ClosingTime } from '../engine/closing-time';
import { Credits } from '../engine/credits';
import { Favorites } from '../engine/favorites';
import { OperatorGate, OperatorPin } from '../engine/operator-pin';
import { GuestQueueClient } from '../engine/guest-link';
import { PlayHistory } from '../engine/history';
import { PlaybackRecovery } from '../engine/playback-session';
import { Player } from '../engine/player';
import { PlaylistStore } from '../engine/playlists';
import { PreferencesStore } from '../engine/preferences';
import { RadioStations, stationStreamUrl } from '../engine/radio';
import { LocalLibraryClient } from '../engine/sources/local';
import { localBase, pageBridge, type NativeBridge } from '../native';
import { browserStorage, type KeyValueStorage } from '../engine/storage';
import type { Services } from '../hooks/context';

export type { Services };


export interface ServicesOptions {
  storage?: KeyValueStorage;
  bridge?: NativeBridge;
  clock?: Clock;
}

export function createServices(options: ServicesOptions = {}): Services {
  const storage = options.storage ?? browserStorage;
  const bridge = options.bridge ?? pageBridge;
  const clock = options.clock ?? systemClock;
  const prefs = new PreferencesStore(storage);
  const credits = new Credits({ storage, prefs, bridge, clock });
  const favorites = new Favorites();
  const history = new PlayHistory(storage, clock);
  const local = new LocalLibraryClient({ storage, bridge });
  const closing = new ClosingTime({ prefs, clock });
  const audio = document.createElement('audio');
  audio.preload = 'auto';
  const player = new Player({
    audio,
    storage,
    prefs,
    credits,
    favorites,
    history,
    radioStreamUrl: (url) => stationStreamUrl(url),
    tap: createAudioTap(audio),
    // Inside the desktop app stations play through the local server's relay (CORS-clean).
    radioViaRelay: localBase() !== '',
    clock,
    closed: () => closing.isClosed(),
  });
  // A station has no end to wait for: at closing time it stops.
  closing.subscribe(() => {
    if (closing.getState().closed && player.getState().radio) player.stopRadio();
  });
  return {
    storage,
    bridge,
    clock,
    prefs,
    credits,
    favorites,
    history,
    playlists: new PlaylistStore(storage, { clock }),
    radio: new RadioStations(storage, { clock }),
    player,
    closing,
    recovery: new PlaybackRecovery(player, bridge, clock),
    local,
    guestQueue: new GuestQueueClient({ storage, bridge }),
    audio,
    operatorGate: new OperatorGate(new OperatorPin(bridge)),
  };
}
