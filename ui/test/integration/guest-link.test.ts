// @vitest-environment node
// The kiosk's guest link against the real guest queue server: a guest adds a song and sends
// controls with the page's token, the link drains them into a real player within a tick or two,
// and the kiosk's queue is published back for the phones.

import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Credits } from '../../src/engine/credits';
import { Favorites } from '../../src/engine/favorites';
import { GuestQueueClient, startGuestLink, type QueueInfo } from '../../src/engine/guest-link';
import { PlayHistory } from '../../src/engine/history';
import { Player } from '../../src/engine/player';
import { PreferencesStore } from '../../src/engine/preferences';
import { SERVERS_BIN, hasServersBin, startServers, type RunningServers } from '../support/jivelantern-servers';
import { MemoryStorage } from '../support/fake-net';
import { FakeAudio, noShell } from '../player-fakes';

if (!hasServersBin) console.warn(`Skipping the guest link suite: ${SERVERS_BIN} is missing (build the jivelantern-servers target).`);

let tmp = '';
let servers: RunningServers | undefined;

beforeAll(async () => {
  if (!hasServersBin) return;
  tmp = await mkdtemp(join(tmpdir(), 'jl-link-'));
  servers = await startServers(join(tmp, 'data'));
}, 30_000);

afterAll(async () => {
  await servers?.stop();
  if (tmp) await rm(tmp, { recursive: true, force: true });
});

async function eventually<T>(read: () => T | Promise<T>, accept: (value: T) => boolean, ms = 5000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await read();
    if (accept(value)) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting; last value ${JSON.stringify(value)}`);
    await new Promise((wait) => setTimeout(wait, 50));
  }
}

function kiosk() {
  const storage = new MemoryStorage();
  const prefs = new PreferencesStore(storage);
  const credits = new Credits({ storage, prefs, bridge: noShell });
  const favorites = new Favorites();
  const player = new Player({
    audio: new FakeAudio(),
    storage,
    prefs,
    credits,
    favorites,
    history: new PlayHistory(storage),
    radioStreamUrl: (url) => url,
  });
  const client = new GuestQueueClient({
    storage,
    bridge: noShell,
    pageInfo: () => ({ baseUrl: servers!.queue, urls: servers!.urls }),
  });
  return { player, favorites, client };
}

describe.runIf(hasServersBin)('guest link with the guest queue server', () => {
  it('drains guest adds and controls into the player and publishes the queue', { timeout: 20_000 }, async () => {
    const { player, favorites, client } = kiosk();
    let info: QueueInfo | undefined;
    const stop = startGuestLink({ client, player, favorites, onInfo: (resolved) => (info = resolved) });
    try {
      const page = await (await fetch(`${servers!.queue}/`)).text();
      const token = /const TOKEN = "([^"]+)"/.exec(page)![1];
      const guestPost = (path: string, body: unknown) =>
        fetch(`${servers!.queue}${path}`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-JL-Token': token },
          body: JSON.stringify(body),
        }).then((response) => response.json());

      const song = { id: 'guest-1', title: 'So What', artist: 'Miles Davis', album: 'Kind of Blue' };
      expect(await guestPost('/api/queue/add', { song, name: '  Ana ' })).toEqual({ ok: true });
      const queue = await eventually(() => player.getState().queue, (songs) => songs.length === 1);
      expect(queue[0]).toMatchObject({ id: 'guest-1', title: 'So What', addedBy: 'Ana' });
      expect(info?.baseUrl).toBe(servers!.queue);

      expect(await guestPost('/api/control', { action: 'set_volume', value: 60 })).toEqual({ ok: true });
      await eventually(() => player.getState().volume, (volume) => Math.abs(volume - 0.6) < 1e-9);

      // What the phones read: the kiosk's queue as the link last published it.
      type Published = { current?: { id: string }; items?: { id: string; addedBy?: string }[]; volume?: number };
      const published = await eventually(
        async () => (await (await fetch(`${servers!.queue}/api/queue`)).json()) as Published,
        (state) => state.volume === 60,
      );
      expect(published.current?.id).toBe('guest-1');
      expect(published.items).toEqual([expect.objectContaining({ id: 'guest-1', addedBy: 'Ana' })]);
    } finally {
      stop();
    }
  });
});
