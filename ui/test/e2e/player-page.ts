// The page side of the player's browser test: builds the real engine (player, credits,
// preferences, favourites, history, clients) around a real audio element and exposes a small
// handle on `window.playerTest` for the test to drive and watch it.

import { systemClock, type Clock } from '../../src/engine/clock';
import { createAudioTap } from '../../src/engine/audio-graph';
import { Credits } from '../../src/engine/credits';
import { Favorites } from '../../src/engine/favorites';
import { PlayHistory } from '../../src/engine/history';
import { Player } from '../../src/engine/player';
import { PreferencesStore } from '../../src/engine/preferences';
import { LibraryClient } from '../../src/engine/sources/library';
import { LocalLibraryClient } from '../../src/engine/sources/local';
import { pageBridge } from '../../src/native';
import { SubsonicClient } from '../../src/engine/sources/subsonic';
import { browserStorage } from '../../src/engine/storage';
import type { Preferences, Song } from '../../src/engine/types';

export interface PageConfig {
  /** The test's music server (this page's own origin). */
  server: string;
  /** The local library server, when one runs. */
  localBase?: string;
  prefs?: Partial<Preferences>;
  volume?: number;
  /** Runs the player's clock this many times faster than real time (stall limits included). */
  speed?: number;
}

export interface Sample {
  at: number;
  id: string | null;
  volume: number;
  playing: boolean;
}

/** A clock whose time and timers run `speed` times faster than the page's. */
function fastClock(speed: number): Clock {
  const start = Date.now();
  return {
    now: () => start + (Date.now() - start) * speed,
    setTimeout: (callback, ms) => systemClock.setTimeout(callback, ms / speed),
    clearTimeout: systemClock.clearTimeout,
    setInterval: (callback, ms) => systemClock.setInterval(callback, ms / speed),
    clearInterval: systemClock.clearInterval,
  };
}

function start(config: PageConfig) {
  localStorage.clear();
  if (config.volume !== undefined) localStorage.setItem('jl:prefs', JSON.stringify({ volume: config.volume }));
  const prefs = new PreferencesStore(browserStorage);
  prefs.write({ ...prefs.read(), ...config.prefs });

  const audio = document.createElement('audio');
  document.body.append(audio);
  const clock = config.speed ? fastClock(config.speed) : systemClock;
  const credits = new Credits({ storage: browserStorage, prefs, bridge: pageBridge, clock });
  const favorites = new Favorites();
  const history = new PlayHistory(browserStorage);
  const player = new Player({
    audio,
    storage: browserStorage,
    prefs,
    credits,
    favorites,
    history,
    radioStreamUrl: (url) => url,
    tap: createAudioTap(audio),
    radioViaRelay: true,
    clock,
  });
  const client = new LibraryClient(new SubsonicClient({ url: config.server, username: 'kiosk', password: 'pw' }), {
    queueBase: () => '',
  });
  player.setClient(client);
  if (config.localBase) player.setLocalClient(new LocalLibraryClient({ pageBase: () => config.localBase! }));

  // What the test watches: every change of the current song or of playing, and the volume.
  const started = performance.now();
  const samples: Sample[] = [];
  const playedIds: string[] = [];
  let reconnected = false;
  const sample = () => {
    const state = player.getState();
    samples.push({
      at: performance.now() - started,
      id: state.current?.id ?? null,
      volume: audio.volume,
      playing: state.isPlaying,
    });
  };
  player.subscribe(() => {
    if (player.getState().reconnecting) reconnected = true;
  });
  // A song counts as played once sound starts, each current song once.
  audio.addEventListener('playing', () => {
    const id = player.getState().current?.id;
    if (id && playedIds.at(-1) !== id) playedIds.push(id);
  });
  setInterval(sample, 20);

  return {
    player,
    favorites,
    samples,
    playedIds,
    reconnected: () => reconnected,
    queueIds: () => player.getState().queue.map((song) => song.id),
    history: () => history.getState(),
    /** Peak of the analyser's frequency data over a short while (0 when it is silent or missing). */
    async analyserPeak(): Promise<number> {
      const analyser = await player.analyser();
      if (!analyser) return -1;
      const data = new Uint8Array(analyser.frequencyBinCount);
      let peak = 0;
      for (let i = 0; i < 20; i++) {
        analyser.getByteFrequencyData(data);
        peak = Math.max(peak, ...data);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      return peak;
    },
    /** The level at the analyser in dB of full scale: the mean square of its waveform over a second. */
    async analyserLevelDb(): Promise<number> {
      const analyser = await player.analyser();
      if (!analyser) return Number.NaN;
      const data = new Float32Array(analyser.fftSize);
      let sum = 0;
      let count = 0;
      for (let i = 0; i < 20; i++) {
        analyser.getFloatTimeDomainData(data);
        for (const value of data) sum += value * value;
        count += data.length;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      return 10 * Math.log10(sum / count);
    },
  };
}

export type PlayerTestHandle = ReturnType<typeof start>;

declare global {
  interface Window {
    playerTest: { start: typeof start; handle?: PlayerTestHandle; song: (id: string, extra?: Partial<Song>) => Song };
  }
}

window.playerTest = {
  start: (config) => (window.playerTest.handle = start(config)),
  song: (id, extra = {}) => ({ id, title: id, artist: 'Test', album: 'Test', ...extra }),
};
