import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  DEFAULT_LOCAL_BASE,
  LocalLibraryClient,
  RESCAN_GIVE_UP_MS,
  RESCAN_POLL_MS,
  parseLocalLyrics,
  startRescan,
} from '../src/engine/sources/local';
import type { NativeBridge } from '../src/native';
import { FakeNet, MemoryStorage, json } from './support/fake-net';

const BASE = 'http://127.0.0.1:41000';

function bridge(answer: () => Promise<unknown>, native = true): NativeBridge & { commands: string[] } {
  const commands: string[] = [];
  return {
    commands,
    isNative: () => native,
    invoke: async <T>(command: string) => {
      commands.push(command);
      return (await answer()) as T;
    },
  };
}

describe('local server address', () => {
  it.each([
    ['the page global first', 'http://127.0.0.1:1111/', { baseUrl: 'http://127.0.0.1:2222' }, 'http://127.0.0.1:3333', 'http://127.0.0.1:1111'],
    ['the native answer next', '', { baseUrl: 'http://127.0.0.1:2222' }, 'http://127.0.0.1:3333', 'http://127.0.0.1:2222'],
    ['the stored override when the server is not running', '', { baseUrl: '', port: 0, ready: false }, 'http://127.0.0.1:3333', 'http://127.0.0.1:3333'],
    ['the default last', '', new Error('no shell'), null, DEFAULT_LOCAL_BASE],
  ])('uses %s', async (_name, pageBase, nativeAnswer, stored, expected) => {
    const storage = new MemoryStorage();
    if (stored) storage.setItem('jl:local.base', stored);
    const local = new LocalLibraryClient({
      storage,
      pageBase: () => pageBase,
      bridge: bridge(async () => {
        if (nativeAnswer instanceof Error) throw nativeAnswer;
        return nativeAnswer;
      }),
    });
    expect(await local.getBase()).toBe(expected);
  });

  it('resolves once for concurrent callers, and the sync addresses use the default until then', async () => {
    const shell = bridge(async () => ({ baseUrl: BASE }));
    const local = new LocalLibraryClient({ pageBase: () => '', bridge: shell });
    expect(local.getStreamUrl('s1')).toBe(`${DEFAULT_LOCAL_BASE}/stream?id=s1`);
    const bases = await Promise.all([local.getBase(), local.getBase(), local.getStreamUrlAsync('a b')]);
    expect(bases).toEqual([BASE, BASE, `${BASE}/stream?id=a+b`]);
    expect(shell.commands).toEqual(['local_library_info']);
    expect(local.getCoverUrl('al1')).toBe(`${BASE}/art?id=al1`);
    expect(local.getCoverUrl('a b', 256)).toBe(`${BASE}/art?id=a+b&size=256`);
  });
});

function localClient(net: FakeNet) {
  const local = new LocalLibraryClient({ fetch: net.fetch, pageBase: () => '', bridge: bridge(async () => ({})) });
  local.setBase(`${BASE}//`);
  return local;
}

describe('endpoints', () => {
  it.each([
    ['ok', () => ({ ok: true }), true],
    ['not ok', () => ({ ok: false }), false],
    ['a failing status', () => json({}, 503), false],
  ])('ping answering %s gives %s', async (_name, answer, expected) => {
    expect(await localClient(new FakeNet().route(`${BASE}/ping`, answer)).ping()).toBe(expected);
  });

  it('ping gives false when the server is not there', async () => {
    expect(await localClient(new FakeNet()).ping()).toBe(false);
  });

  it('posts a scan as JSON and fails with the refusal text', async () => {
    const net = new FakeNet().route(`${BASE}/scan`, (_url, init) => {
      const { path } = JSON.parse(String(init?.body)) as { path: string };
      return path.startsWith('/') ? { ok: true, scanning: true, started: true } : { error: 'path must be absolute' };
    });
    const local = localClient(net);
    await local.scan('/music');
    expect(net.calls[0].init).toMatchObject({ method: 'POST', headers: { 'Content-Type': 'application/json' } });
    await expect(local.scan('music')).rejects.toThrow('path must be absolute');
  });

  it('fails other statuses with the server status', async () => {
    const net = new FakeNet().route(`${BASE}/library/status`, () => json({ error: 'busy' }, 503));
    await expect(localClient(net).getLibraryStatus()).rejects.toThrow('Local library server responded 503');
  });

  it('maps quick-search songs to song records', async () => {
    const net = new FakeNet().route(`${BASE}/search`, (url) => ({
      albums: [{ id: 'al1', name: 'Blue' }],
      artists: [],
      songs: [
        {
          id: 's1',
          title: 'So What',
          artist: 'Miles',
          artist_id: 'ar1',
          album: 'Blue',
          album_id: 'al1',
          cover_art: 'al1',
          duration: 545,
          track: 1,
          genre: 'Jazz',
          suffix: 'flac',
          year: 1959,
          has_lyrics: false,
          query: url.searchParams.get('q'),
        },
      ],
    }));
    const result = await localClient(net).search('so what?');
    expect(net.calls[0].url.search).toBe('?q=so+what%3F');
    expect(result.songs).toEqual([
      {
        id: 's1',
        localId: 's1',
        title: 'So What',
        artist: 'Miles',
        artistId: 'ar1',
        album: 'Blue',
        albumId: 'al1',
        coverArt: 'al1',
        duration: 545,
        track: 1,
        genre: 'Jazz',
        suffix: 'flac',
        source: 'local',
      },
    ]);
    expect(result.albums).toEqual([{ id: 'al1', name: 'Blue' }]);
  });

  it('reads lyrics by the local id and gives none for a song without a side file', async () => {
    const net = new FakeNet().route(`${BASE}/lyrics`, (url) => ({
      value: url.searchParams.get('id') === 'L1' ? '[00:02.00]Hi' : null,
    }));
    const local = localClient(net);
    expect(await local.getLyrics({ id: 'nav-1', localId: 'L1' })).toEqual({ synced: true, lines: [{ time: 2000, text: 'Hi' }] });
    expect(await local.getLyrics({ id: 'L2' })).toBeUndefined();
  });
});

describe('side file lyrics', () => {
  it.each([
    [
      'one tagged line makes the whole text synced; lines are trimmed, empty ones dropped',
      '  [00:01.25] One \r\n\r\n  intro  \n[00:03]\n[1:02:5]Two',
      { synced: true, lines: [{ time: 1250, text: 'One' }, { text: 'intro' }, { time: 62500, text: 'Two' }] },
    ],
    ['plain text', 'a\n\n  b ', { synced: false, lines: [{ text: 'a' }, { text: 'b' }] }],
    ['a second tag stays text', '[00:01.00][00:02.00]x', { synced: true, lines: [{ time: 1000, text: '[00:02.00]x' }] }],
  ])('%s', (_name, text, expected) => {
    expect(parseLocalLyrics(text)).toEqual(expected);
  });
});

describe('rescan at start', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  function scanServer(statuses: (() => unknown)[]) {
    let polls = 0;
    return new FakeNet()
      .route(`${BASE}/scan`, () => ({ ok: true, scanning: true, started: true }))
      .route(`${BASE}/library/status`, () => statuses[Math.min(polls++, statuses.length - 1)]());
  }

  function storageWithPath(path?: string) {
    const storage = new MemoryStorage();
    storage.setItem('jl:local', JSON.stringify({ source: 'local', path }));
    return storage;
  }

  it('posts the stored folder, polls every 1200 ms and finishes when the scan is done', async () => {
    vi.useFakeTimers();
    const net = scanServer([() => ({ scanning: true, error: null }), () => ({ scanning: false, error: null })]);
    const events: string[] = [];
    startRescan(localClient(net), storageWithPath('/music'), {
      onScanning: (on) => events.push(`scanning ${on}`),
      onFinished: () => events.push('finished'),
    });
    await vi.advanceTimersByTimeAsync(RESCAN_POLL_MS - 1);
    expect(net.callsTo('/library/status')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(RESCAN_POLL_MS * 5);
    expect(JSON.parse(String(net.callsTo('/scan')[0].init?.body))).toEqual({ path: '/music' });
    expect(net.callsTo('/library/status')).toHaveLength(2);
    expect(events).toEqual(['scanning true', 'scanning false', 'finished']);
  });

  it('stops waiting after 300000 ms but keeps polling; a failed poll stops it', async () => {
    vi.useFakeTimers();
    let fail = false;
    const net = scanServer([() => (fail ? json({}, 500) : { scanning: true })]);
    const events: string[] = [];
    startRescan(localClient(net), storageWithPath('/music'), {
      onScanning: (on) => events.push(`scanning ${on}`),
      onFinished: () => events.push('finished'),
    });
    await vi.advanceTimersByTimeAsync(RESCAN_GIVE_UP_MS);
    expect(events).toEqual(['scanning true', 'scanning false']);
    const polls = net.callsTo('/library/status').length;
    await vi.advanceTimersByTimeAsync(RESCAN_POLL_MS);
    expect(net.callsTo('/library/status').length).toBe(polls + 1);
    fail = true;
    await vi.advanceTimersByTimeAsync(RESCAN_POLL_MS * 10);
    expect(net.callsTo('/library/status').length).toBe(polls + 2);
    expect(events).toEqual(['scanning true', 'scanning false']);
  });

  it('does nothing without a stored folder', () => {
    const net = scanServer([]);
    const onScanning = vi.fn();
    startRescan(localClient(net), storageWithPath(undefined), { onScanning, onFinished: vi.fn() });
    expect(net.calls).toHaveLength(0);
    expect(onScanning).not.toHaveBeenCalled();
  });
});
