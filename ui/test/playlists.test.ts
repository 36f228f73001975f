import { describe, expect, it } from 'vitest';
import { PlaylistStore, playlistDestination } from '../src/engine/playlists';
import { LibraryClient } from '../src/engine/sources/library';
import { SubsonicClient } from '../src/engine/sources/subsonic';
import type { Song } from '../src/engine/types';
import { FakeNet, MemoryStorage, SubsonicFailure, json } from './support/fake-net';

const NAV = 'http://nav.test';
const LOCAL = 'http://127.0.0.1:41000';

const song = (id: string, extra: Partial<Song> = {}): Song => ({ id, title: id, artist: 'A', album: 'B', ...extra });

function server() {
  const net = new FakeNet().subsonic(NAV, {
    getPlaylists: () => ({ playlists: { playlist: [{ id: 'p1', name: 'Server mix', songCount: 2, duration: 400, changed: '2024-01-01', owner: 'ana' }] } }),
    getPlaylist: () => ({ playlist: { id: 'p1', entry: [song('n1')] } }),
    createPlaylist: (q) => {
      if (q.get('name') === 'boom') throw new SubsonicFailure(0, '');
      return { playlist: { id: `new-${q.getAll('songId').join('-')}` } };
    },
    deletePlaylist: () => ({}),
  });
  return { net, client: new LibraryClient(new SubsonicClient({ url: NAV, username: 'u', password: 'p' }, { fetch: net.fetch })) };
}

function store(storage = new MemoryStorage()) {
  let now = Date.UTC(2025, 0, 2, 3, 4, 5);
  let next = 0;
  return new PlaylistStore(storage, { clock: { now: () => now++ }, randomUUID: () => `uuid-${++next}` });
}

describe('where a playlist goes', () => {
  it.each([
    ['no client', undefined, [song('a')], 'device'],
    ['server songs with a server', 'server', [song('a'), song('b', { source: 'navidrome' })], 'server'],
    ['one local song among server songs', 'server', [song('a'), song('l', { source: 'local' })], 'device'],
    ['only the local source', 'local', [song('a')], 'device'],
  ] as const)('%s: %s', async (_name, kind, songs, expected) => {
    let client: LibraryClient | undefined;
    if (kind === 'server') client = server().client;
    if (kind === 'local') {
      client = new LibraryClient(undefined, { fetch: new FakeNet().route(`${LOCAL}/rest/x`, () => ({})).fetch });
      await client.attachLocal(LOCAL);
    }
    expect(playlistDestination(client, songs)).toBe(expected);
  });
});

describe('PlaylistStore', () => {
  it('fails a kiosk save, with the reason, when storage refuses the write', async () => {
    const full = new MemoryStorage();
    full.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    const playlists = store(full);
    await expect(playlists.saveQueue(undefined, 'Night', [song('a')])).rejects.toThrow('storage is full');
    expect(await playlists.list()).toEqual([]);
  });

  it('saves kiosk playlists newest first, before the server playlists', async () => {
    const { client } = server();
    const playlists = store();
    await playlists.save(client, 'First', [song('l1', { source: 'local', duration: 100 }), song('l2', { source: 'local' })]);
    await playlists.save(undefined, 'Second', [song('x', { duration: 30 })]);
    const list = await playlists.list(client);
    expect(list.map((entry) => [entry.source, entry.name])).toEqual([
      ['device', 'Second'],
      ['device', 'First'],
      ['server', 'Server mix'],
    ]);
    expect(list[1]).toEqual({ id: 'uuid-1', name: 'First', songCount: 2, duration: 100, changed: '2025-01-02T03:04:05.000Z', source: 'device' });
    expect(list[2]).toMatchObject({ id: 'p1', songCount: 2, duration: 400, changed: '2024-01-01', owner: 'ana' });
  });

  it('lists only the kiosk playlists when the server fails', async () => {
    const { net, client } = server();
    net.route(`${NAV}/rest/getPlaylists`, () => json({}, 500));
    const playlists = store();
    await playlists.save(undefined, 'Kept', [song('a')]);
    expect((await playlists.list(client)).map((entry) => entry.name)).toEqual(['Kept']);
  });

  it('creates server playlists with the song ids in order', async () => {
    const { client } = server();
    expect(await store().save(client, 'Mix', [song('n2'), song('n1')])).toEqual({ source: 'server', id: 'new-n2-n1' });
  });

  it('loads and deletes playlists where they live', async () => {
    const { client, net } = server();
    const playlists = store();
    const saved = await playlists.save(undefined, 'Mine', [song('a', { addedBy: 'Guest' })]);
    expect(await playlists.load(client, saved)).toEqual([song('a', { addedBy: 'Guest' })]);
    expect(await playlists.load(client, { id: 'p1', source: 'server' })).toEqual([song('n1')]);
    await playlists.delete(client, saved);
    expect(await playlists.load(client, saved)).toEqual([]);
    await playlists.delete(client, { id: 'p1', source: 'server' });
    expect(net.callsTo('/deletePlaylist')[0].url.searchParams.get('id')).toBe('p1');
  });

  it('uses a time-based id when the platform has no UUIDs', async () => {
    const playlists = new PlaylistStore(new MemoryStorage(), { clock: { now: () => 1234 }, random: () => 0.5, randomUUID: undefined });
    expect((await playlists.save(undefined, 'x', [song('a')])).id).toBe('dev-1234-500000');
  });

  it.each([
    ['not JSON', '{'],
    ['an object', '{"id": 1}'],
  ])('reads a stored value that is %s as no playlists', async (_name, text) => {
    const storage = new MemoryStorage();
    storage.setItem('jl:playlists', text);
    expect(await store(storage).list()).toEqual([]);
  });

  describe('saving the queue', () => {
    it.each([
      ['an empty name', '   ', [song('a')], 'Give the playlist a name first.'],
      ['an empty queue', 'Mix', [], 'The playlist is empty. Nothing to save.'],
      ['a server failure without a message', 'boom', [song('a')], 'Could not save the playlist.'],
    ])('refuses %s', async (_name, name, queue, message) => {
      await expect(store().saveQueue(server().client, name, queue)).rejects.toThrow(message);
    });

    it('saves under the trimmed name, at most 60 characters', async () => {
      const playlists = store();
      await playlists.saveQueue(undefined, `  ${'n'.repeat(70)}  `, [song('a')]);
      expect((await playlists.list())[0].name).toBe('n'.repeat(60));
    });
  });
});
