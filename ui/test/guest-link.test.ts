import { renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  GAIN_LOOKUP_MS,
  GuestQueueClient,
  PUBLISHED_ITEMS,
  applyControl,
  songFromGuest,
  startGuestLink,
  type PublishedState,
} from '../src/engine/guest-link';
import { useGuestLink } from '../src/app/use-guest-link';
import type { NativeBridge } from '../src/native';
import { PreferencesStore } from '../src/engine/preferences';
import { guestRules } from '../src/engine/guest-rules';
import { DEFAULT_PREFERENCES, type ReplayGain } from '../src/engine/types';
import { playerHarness, settle, song } from './player-fakes';
import { FakeNet, json } from './support/fake-net';

const BASE = 'http://127.0.0.1:9100';
const ids = (songs: readonly { id: string }[]) => songs.map((s) => s.id).join(' ');

/** The guest queue server's loopback routes: two mailboxes the kiosk drains, and the published state. */
function fakeGuestServer() {
  const boxes = { songs: [] as unknown[], controls: [] as unknown[] };
  const published: PublishedState[] = [];
  const net = new FakeNet()
    .route(`${BASE}/api/pending`, () => ({ songs: boxes.songs.splice(0) }))
    .route(`${BASE}/api/controls`, () => ({ controls: boxes.controls.splice(0) }))
    .route(`${BASE}/api/state`, (_url, init) => {
      published.push(JSON.parse(String(init?.body)) as PublishedState);
      return { ok: true };
    });
  const client = new GuestQueueClient({ fetch: net.fetch, pageInfo: () => ({ baseUrl: BASE, urls: [] }) });
  return { boxes, published, net, client };
}

function shell(answer: () => Promise<unknown>): NativeBridge & { calls: unknown[][] } {
  const calls: unknown[][] = [];
  return {
    calls,
    isNative: () => true,
    invoke: <T,>(command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      return answer() as Promise<T>;
    },
  };
}

/** A fresh player's state as published: nothing queued, the default rules. */
const IDLE_STATE: PublishedState = {
  items: [],
  current: null,
  currentIndex: -1,
  positionMs: 0,
  volume: 25,
  playing: false,
  muted: false,
  currentStarred: false,
  rules: guestRules(DEFAULT_PREFERENCES),
};

const outside: NativeBridge = { isNative: () => false, invoke: () => Promise.reject(new Error('no shell')) };

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('server info', () => {
  const page = (baseUrl: string) => () => ({ baseUrl, urls: baseUrl ? ['http://192.168.1.20:9100/'] : [] });

  it.each([
    ['the page globals', page(BASE), outside, {}, { baseUrl: BASE, urls: ['http://192.168.1.20:9100/'] }],
    [
      'the native command when the page has none',
      page(''),
      shell(async () => ({ baseUrl: 'http://127.0.0.1:9200', urls: ['http://10.0.0.5:9200/', 7] })),
      {},
      { baseUrl: 'http://127.0.0.1:9200', urls: ['http://10.0.0.5:9200/'] },
    ],
    [
      'the stored override when the native server did not start',
      page(''),
      shell(async () => ({ baseUrl: '', urls: [] })),
      { 'jl:queue.base': 'http://127.0.0.1:9300', 'jl:queue.urls': '["http://10.1.1.1:9300/"]' },
      { baseUrl: 'http://127.0.0.1:9300', urls: ['http://10.1.1.1:9300/'] },
    ],
    [
      'the stored override with unreadable guest addresses',
      page(''),
      shell(() => Promise.reject(new Error('unknown command'))),
      { 'jl:queue.base': 'http://127.0.0.1:9300', 'jl:queue.urls': '[oops' },
      { baseUrl: 'http://127.0.0.1:9300', urls: [] },
    ],
    ['the default', page(''), outside, {}, { baseUrl: 'http://127.0.0.1:8890', urls: [] }],
  ])('comes from %s', async (_name, pageInfo, bridge, stored, expected) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    const client = new GuestQueueClient({ pageInfo, bridge, storage: localStorage });
    await expect(client.getInfo()).resolves.toEqual(expected);
  });

  it('is resolved once for concurrent callers', async () => {
    const bridge = shell(async () => ({ baseUrl: 'http://127.0.0.1:9200', urls: [] }));
    const client = new GuestQueueClient({ pageInfo: () => ({ baseUrl: '', urls: [] }), bridge });
    const [first, second] = await Promise.all([client.getInfo(), client.getInfo()]);
    await client.getInfo();
    expect(first).toBe(second);
    expect(bridge.calls).toHaveLength(1);
  });
});

describe('guest queue client', () => {
  it('registers the server credentials through the shell only, and swallows its refusal', async () => {
    const bridge = shell(() => Promise.reject(new Error('Guest queue server is not running.')));
    await new GuestQueueClient({ bridge }).registerNavidrome('http://music.lan', 'kiosk', 'pw');
    expect(bridge.calls).toEqual([
      ['queue_register_navidrome', { url: 'http://music.lan', username: 'kiosk', password: 'pw' }],
    ]);
    await expect(new GuestQueueClient({ bridge: outside }).registerNavidrome('u', 'n', 'p')).resolves.toBeUndefined();
  });

  it('fails a request with the status and reads failed drains as empty', async () => {
    const net = new FakeNet().route(`${BASE}/api/pending`, () => json({ error: 'busy' }, 503));
    const client = new GuestQueueClient({ fetch: net.fetch, pageInfo: () => ({ baseUrl: BASE, urls: [] }) });
    await expect(client.request('/api/pending')).rejects.toThrow('Guest queue server responded 503');
    await expect(client.getPending()).resolves.toEqual([]);
    await expect(client.getControls()).resolves.toEqual([]);
    await expect(client.publishState({} as PublishedState)).resolves.toBeUndefined();
  });

  it('publishes the state as JSON', async () => {
    const server = fakeGuestServer();
    const state = IDLE_STATE;
    await server.client.publishState(state);
    const call = server.net.callsTo('/api/state')[0];
    expect(call.init?.method).toBe('POST');
    expect(new Headers(call.init?.headers).get('content-type')).toBe('application/json');
    expect(server.published).toEqual([state]);
  });
});

describe('songs from guests', () => {
  it('takes the fields as sent, and gives local songs their local id', () => {
    const sent = { id: 'l1', title: 'T', artist: 'A', album: 'B', source: 'local', coverArt: 'c', addedBy: 'Sam', extra: 1 };
    expect(songFromGuest(sent)).toEqual({ ...sent, localId: 'l1', extra: undefined });
    expect(songFromGuest({ id: 'n1', title: 'T', source: 'navidrome' })).not.toHaveProperty('localId', 'n1');
    expect(songFromGuest('n1')).toBeUndefined();
  });

  it.each([
    ['an object as artist', { artist: { a: 1 } }, { artist: '' }],
    ['a number as title', { title: 7 }, { title: '' }],
    ['a list as cover', { coverArt: ['x'] }, { coverArt: undefined }],
    ['a text as duration', { duration: '200' }, { duration: undefined }],
    ['an endless duration', { duration: Infinity }, { duration: undefined }],
    ['a made-up source', { source: { local: true } }, { source: undefined, localId: undefined }],
    ['a huge guest name', { addedBy: 'x'.repeat(100_000) }, { addedBy: 'x'.repeat(300) }],
  ])('keeps only fields of the right type: %s', (_name, field, expected) => {
    const sent = { id: 's1', title: 'T', artist: 'A', album: 'B', duration: 180, track: 2, ...field };
    const made = songFromGuest(sent)!;
    expect(made).toMatchObject(expected);
    for (const value of Object.values(made)) expect(['string', 'number', 'undefined']).toContain(typeof value);
  });

  it.each([
    ['a number', { id: 5 }],
    ['an empty text', { id: '' }],
    ['an object', { id: { toString: 'x' } }],
  ])('refuses a song whose id is %s', (_name, sent) => {
    expect(songFromGuest({ title: 'T', ...sent })).toBeUndefined();
  });
});

describe('guest controls', () => {
  async function playing() {
    localStorage.setItem('jl:prefs', JSON.stringify({ volume: 0.25 }));
    const h = await playerHarness({ prefs: { crossfade: false } });
    h.player.playQueue(['a', 'b', 'c', 'd'].map((id) => song(id)));
    await settle();
    return h;
  }

  it.each([
    ['remove with an integer index', { action: 'remove', value: 2 }, 'a b d', 0.25],
    ['remove with a fraction', { action: 'remove', value: 2.5 }, 'a b c d', 0.25],
    ['remove with a text', { action: 'remove', value: '2' }, 'a b c d', 0.25],
    ['remove with the id of the song there', { action: 'remove', value: 2, id: 'c' }, 'a b d', 0.25],
    ['remove with the id of another song (the queue moved)', { action: 'remove', value: 2, id: 'b' }, 'a b c d', 0.25],
    ['set_volume above 100', { action: 'set_volume', value: 150 }, 'a b c d', 1],
    ['set_volume below 0', { action: 'set_volume', value: -10 }, 'a b c d', 0],
    ['set_volume in percent', { action: 'set_volume', value: 40 }, 'a b c d', 0.4],
    ['set_volume with a text', { action: 'set_volume', value: '50' }, 'a b c d', 0.25],
    ['an unknown action', { action: 'shuffle', value: 1 }, 'a b c d', 0.25],
    ['not an object', 'next', 'a b c d', 0.25],
  ])('%s', async (_name, control, queue, volume) => {
    const h = await playing();
    applyControl(control, h.player, h.favorites);
    expect(ids(h.player.getState().queue)).toBe(queue);
    expect(h.player.getState().volume).toBe(volume);
  });

  it('drives the transport', async () => {
    const h = await playing();
    applyControl({ action: 'seek', value: 42 }, h.player, h.favorites);
    expect(h.audio.currentTime).toBe(42);
    applyControl({ action: 'seek', value: '42' }, h.player, h.favorites);
    applyControl({ action: 'play_pause', value: null }, h.player, h.favorites);
    await settle();
    expect(h.player.getState().isPlaying).toBe(false);
    applyControl({ action: 'next', value: null }, h.player, h.favorites);
    await settle();
    expect(h.player.getState().current?.id).toBe('b');
    applyControl({ action: 'prev', value: null }, h.player, h.favorites);
    expect(h.player.getState().current?.id).toBe('d');
    applyControl({ action: 'toggle_mute', value: null }, h.player, h.favorites);
    expect(h.player.getState().muted).toBe(true);
  });

  it('stars the current song, and does nothing without one', async () => {
    const h = await playing();
    applyControl({ action: 'star', value: null }, h.player, h.favorites);
    await settle();
    expect(h.favorites.getState().favoriteIds.has('a')).toBe(true);
    expect(h.server.calls.filter((url) => url.pathname.endsWith('/star')).map((url) => url.searchParams.get('id'))).toEqual(['a']);

    h.player.clearQueue();
    applyControl({ action: 'star', value: null }, h.player, h.favorites);
    await settle();
    expect(h.server.methods().filter((method) => method === 'star' || method === 'unstar')).toHaveLength(1);
  });
});

describe('link loop', () => {
  it('appends the songs guests added in one go, in order, and publishes what was shown', async () => {
    const h = await playerHarness();
    const server = fakeGuestServer();
    const queueSizes: number[] = [];
    h.player.subscribe(() => {
      const size = h.player.getState().queue.length;
      if (size !== queueSizes.at(-1)) queueSizes.push(size);
    });
    server.boxes.songs.push(
      { id: 'g1', title: 'One', artist: 'A', album: 'B', source: 'navidrome', addedBy: 'Ann' },
      { id: 'g2', title: 'Two', artist: 'A', album: 'B', source: 'local', addedBy: 'Bo' },
      { id: 'g3', title: 'Three', artist: 'A', album: 'B' },
    );
    let info: unknown;
    const stop = startGuestLink({ client: server.client, player: h.player, favorites: h.favorites, onInfo: (i) => (info = i) });
    await settle();

    expect(info).toEqual({ baseUrl: BASE, urls: [] });
    expect(queueSizes).toEqual([3]);
    expect(h.player.getState().queue.map((s) => [s.id, s.addedBy, s.localId])).toEqual([
      ['g1', 'Ann', undefined],
      ['g2', 'Bo', 'g2'],
      ['g3', undefined, undefined],
    ]);
    // The first publish shows the queue as it was before this tick's changes.
    expect(server.published).toEqual([IDLE_STATE]);

    h.audio.advanceTo(12.3456);
    await settle(800);
    stop();
    const latest = server.published.at(-1)!;
    expect(latest).toMatchObject({ positionMs: 12346, volume: 25, playing: true });
    expect(latest.current).toEqual({ id: 'g1', source: 'navidrome', title: 'One', artist: 'A', album: 'B', addedBy: 'Ann' });
    expect(latest.items.map((item) => [item.id, item.source])).toEqual([
      ['g1', 'navidrome'],
      ['g2', 'local'],
      ['g3', 'navidrome'],
    ]);
  });

  it('applies the controls in order and publishes the starred mark of the current song', async () => {
    const h = await playerHarness({ pool: [song('a')], prefs: { crossfade: false } });
    h.player.playQueue([song('a'), song('b'), song('c')]);
    await settle();
    const server = fakeGuestServer();
    server.boxes.controls.push({ action: 'remove', value: 2 }, { action: 'remove', value: 1 }, { action: 'set_volume', value: 80 });
    const stop = startGuestLink({ client: server.client, player: h.player, favorites: h.favorites });
    await settle();
    expect(ids(h.player.getState().queue)).toBe('a');
    await settle(800);
    stop();
    expect(server.published.at(-1)).toMatchObject({ volume: 80, currentStarred: true });
    expect(server.published.at(-1)!.items).toHaveLength(1);
  });

  it('places guests\' songs in turns when fair turns are on, and publishes the rules and start times', async () => {
    const h = await playerHarness({ prefs: { crossfade: false } });
    h.player.playQueue([song('op', { duration: 100 }), song('op2', { duration: 50 })]);
    await settle();
    const server = fakeGuestServer();
    const guestSong = (id: string, guest: string) => ({ id, title: id, duration: 60, guest });
    server.boxes.songs.push(guestSong('a1', 'A'), guestSong('a2', 'A'), guestSong('a3', 'A'), guestSong('b1', 'B'));
    const rules = { ...guestRules(DEFAULT_PREFERENCES), fairTurns: true, skip: false };
    const stop = startGuestLink({ client: server.client, player: h.player, favorites: h.favorites, rules: () => rules });
    await settle();
    expect(ids(h.player.getState().queue)).toBe('op op2 a1 b1 a2 a3');
    server.boxes.songs.push(guestSong('b2', 'B'), guestSong('c1', 'C'));
    h.audio.advanceTo(40);
    await settle(800);
    expect(ids(h.player.getState().queue)).toBe('op op2 a1 b1 c1 a2 b2 a3');
    await settle(800);
    stop();
    const latest = server.published.at(-1)!;
    expect(latest.rules).toEqual(rules);
    expect(latest.currentIndex).toBe(0);
    expect(latest.items.map((item) => [item.id, item.guest, item.startsIn])).toEqual([
      ['op', undefined, undefined],
      ['op2', undefined, 60],
      ['a1', 'A', 110],
      ['b1', 'B', 170],
      ['c1', 'C', 230],
      ['a2', 'A', 290],
      ['b2', 'B', 350],
      ['a3', 'A', 410],
    ]);
    expect(latest.queueEndsIn).toBe(470);
    expect(latest.items.map((item) => item.startsAt?.replace(/\d/g, '9'))).toEqual([undefined, ...Array(7).fill('99:99')]);
  });

  it('publishes a long queue cut to the songs phones are shown, its end still counted over all of it', async () => {
    const h = await playerHarness({ prefs: { crossfade: false } });
    const longQueue = Array.from({ length: PUBLISHED_ITEMS + 700 }, (_, index) => song(`s${index}`, { duration: 10 }));
    h.player.playQueue(longQueue);
    await settle();
    const server = fakeGuestServer();
    const stop = startGuestLink({ client: server.client, player: h.player, favorites: h.favorites });
    await settle();
    stop();
    const published = server.published.at(-1)!;
    expect(published.items).toHaveLength(PUBLISHED_ITEMS);
    expect(published.items.at(-1)).toMatchObject({ id: `s${PUBLISHED_ITEMS - 1}`, startsIn: (PUBLISHED_ITEMS - 1) * 10 });
    expect(published.items.at(-1)?.startsAt).toMatch(/^\d\d:\d\d$/);
    expect(published.queueEndsIn).toBe(longQueue.length * 10);
  });

  it("takes guests' songs' loudness values from the library, never from the phone, and adds songs whose lookup fails or hangs without them", async () => {
    const h = await playerHarness();
    const server = fakeGuestServer();
    // A made-up tiny peak would let the song play 40 dB louder.
    const fromPhone = { trackGain: 20, trackPeak: 0.01 };
    server.boxes.songs.push(
      { id: 'known', title: 'Known', replayGain: fromPhone },
      { id: 'unknown', title: 'Unknown', replayGain: fromPhone },
      { id: 'failing', title: 'Failing' },
      { id: 'hanging', title: 'Hanging' },
    );
    const library: Record<string, () => Promise<ReplayGain | undefined>> = {
      known: async () => ({ trackGain: -8, trackPeak: 0.9 }),
      unknown: async () => undefined,
      failing: () => Promise.reject(new Error('gone')),
      hanging: () => new Promise(() => {}),
    };
    const stop = startGuestLink({ client: server.client, player: h.player, favorites: h.favorites, gainOf: (id) => library[id]() });
    await settle(GAIN_LOOKUP_MS - 100);
    expect(h.player.getState().queue).toEqual([]);
    await settle(100);
    stop();
    expect(h.player.getState().queue.map((s) => [s.id, s.replayGain])).toEqual([
      ['known', { trackGain: -8, trackPeak: 0.9 }],
      ['unknown', undefined],
      ['failing', undefined],
      ['hanging', undefined],
    ]);
  });

  it('keeps ticking every 800 ms through failures; after it stopped, songs it took still join the queue', async () => {
    const h = await playerHarness();
    let release: () => void = () => {};
    let up = false;
    const net = new FakeNet()
      .route(`${BASE}/api/pending`, async () => {
        if (!up) return json({ error: 'down' }, 500);
        await new Promise<void>((resolve) => (release = resolve));
        return { songs: [{ id: 'late', title: 'Late' }] };
      })
      .route(`${BASE}/api/controls`, () => json({}, 500))
      .route(`${BASE}/api/state`, () => json({}, 500));
    const client = new GuestQueueClient({ fetch: net.fetch, pageInfo: () => ({ baseUrl: BASE, urls: [] }) });
    const stop = startGuestLink({ client, player: h.player, favorites: h.favorites });
    await settle(1700);
    expect(net.callsTo('/api/pending')).toHaveLength(3);
    expect(net.callsTo('/api/state')).toHaveLength(3);

    up = true;
    await settle(800);
    stop();
    release();
    await settle(2000);
    expect(ids(h.player.getState().queue)).toBe('late');
    expect(net.callsTo('/api/pending')).toHaveLength(4);
    expect(net.callsTo('/api/controls')).toHaveLength(3);
    expect(net.callsTo('/api/state')).toHaveLength(3);
  });
});

describe('a slow server', () => {
  it('never lets a later batch of adds overtake an earlier one', async () => {
    const h = await playerHarness({ prefs: { crossfade: false } });
    const batches = [['first-1', 'first-2'], ['second']];
    let call = 0;
    const net = new FakeNet()
      .route(`${BASE}/api/pending`, async () => {
        const batch = batches[call++] ?? [];
        if (call === 1) await new Promise((resolve) => setTimeout(resolve, 2000));
        return { songs: batch.map((id) => ({ id, title: id })) };
      })
      .route(`${BASE}/api/controls`, () => ({ controls: [] }))
      .route(`${BASE}/api/state`, () => ({ ok: true }));
    const client = new GuestQueueClient({ fetch: net.fetch, pageInfo: () => ({ baseUrl: BASE, urls: [] }) });
    const stop = startGuestLink({ client, player: h.player, favorites: h.favorites });
    await settle(4000);
    stop();
    expect(ids(h.player.getState().queue)).toBe('first-1 first-2 second');
  });
});

describe('starting the link with the clients', () => {
  it('runs only when phone queueing was on as the clients changed', async () => {
    const prefs = new PreferencesStore(localStorage);
    prefs.write({ ...prefs.read(), phoneQueue: false });
    const starts: string[] = [];
    const stops: string[] = [];
    const { rerender, unmount } = renderHook(
      ({ client }: { client: string | null }) =>
        useGuestLink({
          client,
          localClient: null,
          prefs,
          start: () => {
            starts.push(String(client));
            return () => stops.push(String(client));
          },
        }),
      { initialProps: { client: 'first' as string | null } },
    );
    expect(starts).toEqual([]);

    prefs.write({ ...prefs.read(), phoneQueue: true });
    rerender({ client: 'first' });
    expect(starts).toEqual([]);

    rerender({ client: 'second' });
    rerender({ client: null });
    expect(starts).toEqual(['second']);
    expect(stops).toEqual(['second']);

    rerender({ client: 'third' });
    unmount();
    expect(stops).toEqual(['second', 'third']);
  });
});
