import { describe, expect, it } from 'vitest';
import { LibraryClient, MERGE_CACHE_TTL, albumKey, dedupeBy, mergeGenres } from '../src/engine/sources/library';
import { connectSources, probeCrossOrigin, readServerRecord, type ConnectForm } from '../src/engine/sources/connect';
import { LocalLibraryClient } from '../src/engine/sources/local';
import { SubsonicClient } from '../src/engine/sources/subsonic';
import type { Album, SourceKind } from '../src/engine/types';
import { FakeNet, MemoryStorage, json, seededRandom } from './support/fake-net';

const NAV = 'http://nav.test';
const LOCAL = 'http://127.0.0.1:41000';

const NAV_ALBUMS: Album[] = [
  { id: 'n1', name: 'Kind of Blue', artist: 'Miles Davis', created: '2020-01-01T00:00:00Z' },
  { id: 'n2', name: 'Abbey Road', artist: 'The Beatles', created: '2021-05-01T00:00:00Z' },
];
const LOCAL_ALBUMS: Album[] = [
  { id: 'l1', name: 'kind of BLUE ', artist: ' MILES DAVIS ', created: '2026-08-14T00:00:00Z' },
  { id: 'l2', name: 'Zebra', artist: 'X', created: '2026-08-14T00:00:01Z' },
];

function song(id: string, albumId: string, extra: object = {}) {
  return { id, albumId, title: `Song ${id}`, artist: 'A', album: 'B', ...extra };
}

/** A server and a local library, both as fake Subsonic backends. */
function backends(options: { localBroken?: () => boolean } = {}) {
  const broken = options.localBroken ?? (() => false);
  const localGuard = <T>(answer: () => T) => (broken() ? json({}, 500) : answer());
  const net = new FakeNet()
    .subsonic(NAV, {
      ping: () => ({}),
      getAlbumList2: (q) => ({ albumList2: { album: NAV_ALBUMS.slice(Number(q.get('offset'))) } }),
      getAlbum: (q) => ({ album: { ...NAV_ALBUMS[0], id: q.get('id'), song: [song('ns1', 'n1')] } }),
      getArtists: () => ({
        artists: { index: [{ artist: [{ id: 'nar1', name: 'Miles Davis' }] }, { artist: [{ id: 'nar2', name: 'abba' }] }] },
      }),
      getArtist: () => ({ artist: { id: 'nar1', name: 'Miles Davis', album: [NAV_ALBUMS[0], { id: 'n3', name: 'Sketches', artist: 'Miles Davis' }] } }),
      getArtistInfo2: (q) => ({ artistInfo2: { biography: `nav bio of ${q.get('id')}` } }),
      getGenres: () => ({ genres: { genre: [{ value: 'Jazz', songCount: 2, albumCount: 1 }, { value: 'Rock', songCount: 5 }] } }),
      getStarred2: () => ({ starred2: { song: [song('ns1', 'n1')], album: [NAV_ALBUMS[0]], artist: [] } }),
      search3: () => ({ searchResult3: { song: [song('ns1', 'n1')], album: NAV_ALBUMS, artist: [] } }),
      star: () => ({}),
      getLyricsBySongId: () => ({ lyricsList: { structuredLyrics: [{ synced: false, line: [{ value: 'server words' }] }] } }),
      getPlaylists: () => ({ playlists: { playlist: [{ id: 'p1', name: 'Mix' }] } }),
    })
    .subsonic(LOCAL, {
      getAlbumList2: (q) => localGuard(() => ({ albumList2: { album: LOCAL_ALBUMS.slice(Number(q.get('offset'))) } })),
      getAlbum: (q) => ({ album: { ...LOCAL_ALBUMS[0], id: q.get('id'), song: [song('ls1', 'l1')] } }),
      getArtists: () =>
        localGuard(() => ({ artists: { index: [{ artist: [{ id: 'lar1', name: 'miles davis ' }, { id: 'lar2', name: 'Zed' }] }] } })),
      getArtist: () => ({ artist: { id: 'lar1', name: 'miles davis ', album: [LOCAL_ALBUMS[0]] } }),
      getArtistInfo2: () => ({ artistInfo2: { biography: 'local bio' } }),
      getGenres: () => localGuard(() => ({ genres: { genre: [{ value: 'jazz', songCount: 4, albumCount: 2 }] } })),
      getStarred2: () => localGuard(() => ({ starred2: { song: [song('ls1', 'l1')], album: [LOCAL_ALBUMS[0]], artist: [] } })),
      search3: () => localGuard(() => ({ searchResult3: { song: [song('ls1', 'l1')], album: LOCAL_ALBUMS, artist: [] } })),
      star: () => ({}),
    })
    .route(`${LOCAL}/library/ids`, () =>
      localGuard(() => ({ songs: ['ls1'], albums: LOCAL_ALBUMS.map((album) => album.id), artists: ['lar1', 'lar2'] })),
    )
    .route(`${LOCAL}/lyrics`, () => ({ value: '[00:01.00]local words' }));
  return net;
}

async function library(
  net: FakeNet,
  sources: { nav?: boolean; local?: boolean } = { nav: true, local: true },
  extra: { now?: () => number; queueBase?: string } = {},
) {
  const options = { fetch: net.fetch, random: seededRandom(3), now: extra.now, queueBase: () => extra.queueBase ?? '' };
  const nav = sources.nav ? new SubsonicClient({ url: NAV, username: 'u', password: 'p' }, options) : undefined;
  const client = new LibraryClient(nav, options);
  if (sources.local) await client.attachLocal(`${LOCAL}/`);
  return client;
}

const ids = (items: { id: string }[]) => items.map((item) => item.id);
const sources = (items: { source?: SourceKind }[]) => items.map((item) => item.source);

describe('merging rules', () => {
  // Items are "source:id:key"; the result lists the ids kept.
  it.each([
    ['a local duplicate replaces the server copy in its place', ['n:1:a', 'n:2:b', 'l:3:a'], ['3', '2']],
    ['a server duplicate never replaces the local copy', ['l:1:a', 'n:2:a'], ['1']],
    ['the last local copy wins', ['n:1:a', 'l:2:a', 'l:3:a'], ['3']],
    ['distinct keys keep their order', ['n:1:b', 'l:2:c', 'n:3:a'], ['1', '2', '3']],
  ])('%s', (_name, input, expected) => {
    const items = input.map((text) => {
      const [source, id, key] = text.split(':');
      return { id, key, source: (source === 'l' ? 'local' : 'navidrome') as SourceKind };
    });
    expect(ids(dedupeBy(items, (item) => item.key))).toEqual(expected);
  });

  it('keys albums by trimmed lower-case name and artist', () => {
    expect(albumKey({ name: ' Kind of BLUE ', artist: 'miles davis ' })).toBe(albumKey(NAV_ALBUMS[0]));
    expect(albumKey({ name: 'Kind of Blue', artist: 'Other' })).not.toBe(albumKey(NAV_ALBUMS[0]));
  });

  it('merges genres by lower-case name, summing counts, most songs first', () => {
    expect(
      mergeGenres([
        { name: 'Jazz', songCount: 2, albumCount: 1 },
        { name: 'Rock', songCount: 5, albumCount: 0 },
        { name: 'jazz', songCount: 4, albumCount: 2 },
      ]),
    ).toEqual([
      { name: 'Jazz', songCount: 6, albumCount: 3 },
      { name: 'Rock', songCount: 5, albumCount: 0 },
    ]);
  });
});

describe('album lists from both sources', () => {
  it.each([
    ['newest', ['l2', 'l1', 'n2']],
    ['alphabeticalByName', ['n2', 'l1', 'l2']],
  ])('%s: the same album appears once, as the local copy', async (type, expected) => {
    const client = await library(backends());
    const albums = await client.getAlbumList(type, 100, 0);
    expect(ids(albums)).toEqual(expected);
    expect(albums.find((album) => album.id === 'n2')?.source).toBe('navidrome');
    expect(albums.find((album) => album.id === 'l1')?.source).toBe('local');
    expect(ids(await client.getAlbumList(type, 1, 1))).toEqual(expected.slice(1, 2));
  });

  it('fetches the catalogues once within 30 s, random lists included', async () => {
    let now = 1000;
    const net = backends();
    const client = await library(net, undefined, { now: () => now });
    const catalogueCalls = () => net.callsTo('/getAlbumList2').filter((c) => c.url.searchParams.get('type') !== 'alphabeticalByName').length;
    await client.getAlbumList('random', 2);
    const first = catalogueCalls();
    await Promise.all([client.getAlbumList('random', 2), client.getAllAlbums('random')]);
    now += MERGE_CACHE_TTL - 1;
    await client.getAlbumList('random', 2);
    expect(catalogueCalls()).toBe(first);
    now += 1;
    await client.getAlbumList('random', 2);
    expect(catalogueCalls()).toBe(first * 2);
    const shuffledIds = ids(await client.getAllAlbums('random'));
    expect([...shuffledIds].sort()).toEqual(['l1', 'l2', 'n2']);
  });

  it('counts a failing local source as empty and lets server failures through', async () => {
    let localBroken = false;
    const net = backends({ localBroken: () => localBroken });
    const client = await library(net);
    localBroken = true;
    expect(ids(await client.getAlbumList('byGenre', 100, 0, { genre: 'Jazz' }))).toEqual(['n2', 'n1']);
    net.route(`${NAV}/rest/getAlbumList2`, () => json({}, 502));
    await expect(client.getAlbumList('newest')).rejects.toThrow('Server responded 502');
  });

  it('tags the single source of a one-source client', async () => {
    const localOnly = await library(backends(), { local: true });
    expect(sources(await localOnly.getAlbumList('newest'))).toEqual(['local', 'local']);
    const navOnly = await library(backends(), { nav: true });
    expect(sources(await navOnly.getAllAlbums('newest'))).toEqual(['navidrome', 'navidrome']);
  });
});

describe('routing by id', () => {
  it.each([
    ['only the local source: every id, even unseen ones', { local: true }, 'never-seen', true],
    ['both sources: an id the local library listed', { nav: true, local: true }, 'l1', true],
    ['both sources: a local song id', { nav: true, local: true }, 'ls1', true],
    ['both sources: any other id', { nav: true, local: true }, 'n1', false],
    ['both sources: the empty id', { nav: true, local: true }, '', false],
    ['no local source', { nav: true }, 'l1', false],
  ])('%s', async (_name, attached, id, expected) => {
    expect((await library(backends(), attached)).isLocal(id)).toBe(expected);
  });

  // Every id is local when there is no server. With one, the ids come from the light id list,
  // never from the catalogue's records (every song of a library of 100000+, capped at that).
  it('reads the local ids, as a bare list, only when a server shares the routing', async () => {
    const catalogueCalls = (net: FakeNet) =>
      ['getAlbumList2', 'getArtists', 'search3'].flatMap((method) => net.callsTo(`/rest/${method}`));
    const alone = backends();
    const localOnly = await library(alone, { local: true });
    await localOnly.refreshLocalIds();
    expect(alone.callsTo('/library/ids')).toEqual([]);
    const both = backends();
    await library(both);
    expect(both.callsTo('/library/ids').length).toBe(1);
    expect(catalogueCalls(both)).toEqual([]);
  });

  it('routes everything to the server when the local ids could not be read', async () => {
    const client = await library(backends({ localBroken: () => true }));
    expect(client.isLocal('l1')).toBe(false);
    expect(client.getStreamUrl('l1')).toMatch(/^http:\/\/nav\.test\/rest\/stream\?/);
  });

  it('gives stream and cover addresses of the owning source', async () => {
    const client = await library(backends(), undefined, { queueBase: 'http://127.0.0.1:8890' });
    expect(client.getStreamUrl('ls1')).toBe(`${LOCAL}/stream?id=ls1`);
    expect(client.getCoverUrl('l1')).toBe('http://127.0.0.1:8890/art/local/l1');
    expect(client.getCoverUrl('n1', 120)).toBe('http://127.0.0.1:8890/art/nd/n1?size=120');
    expect(client.getCoverUrl('')).toBeUndefined();
    const withoutQueue = await library(backends());
    expect(withoutQueue.getCoverUrl('l1')).toBe(`${LOCAL}/art?id=l1`);
    expect(new LibraryClient().getStreamUrl('x')).toBe('');
  });

  it.each([
    [{ id: 'ls1', albumId: 'n1' }, LOCAL, { id: 'ls1' }],
    [{ id: 'ns1', albumId: 'l1', artistId: 'lar1' }, LOCAL, { albumId: 'l1' }],
    [{ artistId: 'lar1' }, LOCAL, { artistId: 'lar1' }],
    [{ id: 'ns1' }, NAV, { id: 'ns1' }],
  ])('stars %j on %s with %j', async (target, origin, sent) => {
    const net = backends();
    const client = await library(net);
    await client.star(target);
    const call = net.callsTo('/star')[0].url;
    expect(call.origin).toBe(origin);
    const params = Object.fromEntries(['id', 'albumId', 'artistId'].flatMap((k) => (call.searchParams.has(k) ? [[k, call.searchParams.get(k)]] : [])));
    expect(params).toEqual(sent);
  });

  it('reads a local album with its songs tagged, a server album unchanged', async () => {
    const client = await library(backends());
    const local = await client.getAlbum('l1');
    expect(local.source).toBe('local');
    expect(local.song).toEqual([{ ...song('ls1', 'l1'), source: 'local', localId: 'ls1' }]);
    const nav = await client.getAlbum('n1');
    expect(nav.source).toBeUndefined();
    await expect(new LibraryClient().getAlbum('x')).rejects.toThrow('Unknown album x');
    await expect(new LibraryClient().getArtist('x')).rejects.toThrow('Unknown artist x');
  });

  it('reads lyrics of local songs from their side file and of server songs from the server', async () => {
    const client = await library(backends());
    expect(await client.getLyrics({ ...song('ls1', 'l1'), source: 'local', localId: 'ls1' })).toEqual({
      synced: true,
      lines: [{ time: 1000, text: 'local words' }],
    });
    expect(await client.getLyrics(song('ns1', 'n1'))).toEqual({ synced: false, lines: [{ time: undefined, text: 'server words' }] });
  });

  it('needs a source for ping and the server for playlist changes', async () => {
    await expect(new LibraryClient().ping()).rejects.toThrow('No library source configured');
    const localOnly = await library(backends(), { local: true });
    await expect(localOnly.createPlaylist('x', [])).rejects.toThrow('No server connected');
    await expect(localOnly.deletePlaylist('p1')).rejects.toThrow('No server connected');
    expect(await localOnly.getPlaylists()).toEqual([]);
  });
});

describe('merged artists, genres, starred and search', () => {
  it('de-duplicates artists by name (local wins) and sorts them', async () => {
    const artists = await (await library(backends())).getArtists();
    expect(artists.map((a) => `${a.source}:${a.id}`)).toEqual(['navidrome:nar2', 'local:lar1', 'local:lar2']);
  });

  it('shows an artist page with the albums of the same artist on the other source', async () => {
    const page = await (await library(backends())).getArtist('lar1');
    expect(page.artist).toMatchObject({ id: 'lar1', source: 'local' });
    expect(page.album.map((a) => `${a.source}:${a.id}`)).toEqual(['local:l1', 'navidrome:n3']);
  });

  it('gives a local artist the server biography of the same name, else the local one', async () => {
    const client = await library(backends());
    expect(await client.getArtistInfo('lar1')).toEqual({ biography: 'nav bio of nar1' });
    const localOnly = await library(backends(), { local: true });
    expect(await localOnly.getArtistInfo('lar1')).toEqual({ biography: 'local bio' });
  });

  it('joins genres, starred items and search results, local copies winning', async () => {
    let localBroken = false;
    const client = await library(backends({ localBroken: () => localBroken }));
    expect(await client.getGenres()).toEqual([
      { name: 'Jazz', songCount: 6, albumCount: 3 },
      { name: 'Rock', songCount: 5, albumCount: 0 },
    ]);
    const starred = await client.getStarred();
    expect(starred.song.map((s) => [s.id, s.source, s.localId])).toEqual([
      ['ns1', 'navidrome', undefined],
      ['ls1', 'local', 'ls1'],
    ]);
    expect(ids(starred.album)).toEqual(['l1']);
    const found = await client.search('blue');
    expect(ids(found.album)).toEqual(['l1', 'n2', 'l2']);
    expect(ids(found.song)).toEqual(['ns1', 'ls1']);
    localBroken = true;
    expect(ids((await client.search('blue')).album)).toEqual(['n1', 'n2']);
    expect(ids((await client.getStarred()).song)).toEqual(['ns1']);
  });
});

describe('connecting at setup', () => {
  const form = (extra: Partial<ConnectForm>): ConnectForm => ({
    source: 'navidrome',
    url: ' nav.test/rest/ ',
    username: ' ana ',
    password: ' secret ',
    path: '',
    remember: true,
    ...extra,
  });

  /** A local server that accepts the scan of any folder and reports it finished. */
  function scanning(net: FakeNet): FakeNet {
    let root: string | null = null;
    return net
      .route(`${LOCAL}/scan`, (_url, init) => {
        root = (JSON.parse(String(init?.body)) as { path: string }).path;
        return { ok: true, scanning: true, started: true };
      })
      .route(`${LOCAL}/library/status`, () => ({ root, scanning: false, error: null }));
  }

  function deps(net: FakeNet, storage = new MemoryStorage()) {
    const registered: string[][] = [];
    const local = new LocalLibraryClient({
      fetch: net.fetch,
      pageBase: () => LOCAL,
      bridge: { isNative: () => false, invoke: async () => undefined as never },
    });
    return {
      registered,
      storage,
      deps: {
        storage,
        local,
        registerGuestServer: (...values: string[]) => registered.push(values),
        clientOptions: { fetch: net.fetch, queueBase: () => '' },
      },
    };
  }

  it.each([
    ['server without password', form({ password: '' }), 'Enter the server address, username and password.'],
    ['server with a blank user name', form({ username: '  ' }), 'Enter the server address, username and password.'],
    ['local without folder', form({ source: 'local', path: '  ' }), 'Enter your music folder path to use the Local Library.'],
  ])('refuses %s', async (_name, values, message) => {
    const net = backends();
    await expect(connectSources(values, deps(net).deps)).rejects.toThrow(message);
    expect(net.calls).toHaveLength(0);
  });

  it('connects the server, remembers it without the password and registers it with the guest server', async () => {
    const net = backends();
    const { deps: d, storage, registered } = deps(net);
    const connected = await connectSources(form({}), d);
    expect(net.calls[0].url.pathname).toBe('/rest/ping');
    expect(readServerRecord(storage)).toEqual({ url: NAV, username: 'ana' });
    expect(registered).toEqual([[NAV, 'ana', ' secret ']]);
    expect([...storage.items.values()].join()).not.toContain('secret');
    expect(connected).toMatchObject({ firstScan: false, local: undefined, addresses: [NAV] });
    expect(connected.client.hasNav()).toBe(true);
  });

  it('forgets the server when not remembered, and skips registration with the phone queue off', async () => {
    const net = backends();
    const { deps: d, storage, registered } = deps(net);
    storage.setItem('jl2.server.config', JSON.stringify({ url: NAV, username: 'old' }));
    storage.setItem('jl:features', JSON.stringify({ phoneQueue: false }));
    await connectSources(form({ remember: false }), d);
    expect(storage.getItem('jl2.server.config')).toBeNull();
    expect(registered).toEqual([]);
  });

  it('connects both sources and records the choice with the trimmed path', async () => {
    const net = scanning(backends().route(`${LOCAL}/ping`, () => ({ ok: true })));
    const { deps: d, storage } = deps(net);
    const connected = await connectSources(form({ source: 'both', path: ' /music ' }), d);
    expect(net.callsTo('/scan').map((call) => call.init?.body)).toEqual(['{"path":"/music"}']);
    expect(JSON.parse(storage.getItem('jl:local')!)).toEqual({ source: 'both', path: '/music' });
    expect(connected.client.hasBothSources()).toBe(true);
    expect(connected.client.isLocal('l1')).toBe(true);
    expect(connected).toMatchObject({ firstScan: false, addresses: [NAV, LOCAL] });
  });

  it('starts with the first scan for the local source alone and forgets a remembered server', async () => {
    const net = scanning(backends().route(`${LOCAL}/ping`, () => ({ ok: true })));
    const { deps: d, storage } = deps(net);
    storage.setItem('jl2.server.config', JSON.stringify({ url: NAV, username: 'old' }));
    const connected = await connectSources(form({ source: 'local', path: '/music' }), d);
    expect(connected.firstScan).toBe(true);
    expect(connected.client.hasNav()).toBe(false);
    expect(connected.client.hasLocal()).toBe(true);
    expect(storage.getItem('jl2.server.config')).toBeNull();
  });

  it.each([
    ['the local server not answering', 'local', () => json({}, 404), 'Local Library server is not responding. This build must run inside the JiveLantern desktop app.'],
    ['a wrong password', 'navidrome', () => ({ 'subsonic-response': { status: 'failed', error: { code: 40, message: 'Wrong username or password' } } }), 'Wrong username or password'],
    ['an error without a message', 'navidrome', () => ({ 'subsonic-response': { status: 'failed', error: { code: 0, message: '' } } }), 'Could not connect. Check the address and credentials.'],
  ] as const)('fails on %s', async (_name, source, answer, message) => {
    const net = backends().route(`${NAV}/rest/ping`, answer).route(`${LOCAL}/ping`, answer);
    await expect(connectSources(form({ source, path: '/music' }), deps(net).deps)).rejects.toThrow(message);
  });
});

describe('cross-origin probe', () => {
  it('asks /rest/ping of each address and allows only when all answer', async () => {
    const net = new FakeNet().route(`${NAV}/rest/ping`, () => ({})).route(`${LOCAL}/rest/ping`, () => ({}));
    expect(await probeCrossOrigin([`${NAV}/rest/`, LOCAL], net.fetch)).toBe(true);
    expect(net.calls.map((c) => [c.url.href, c.init?.mode])).toEqual([
      [`${NAV}/rest/ping`, 'cors'],
      [`${LOCAL}/rest/ping`, 'cors'],
    ]);
    expect(await probeCrossOrigin([NAV, 'http://elsewhere.test'], net.fetch)).toBe(false);
  });
});
