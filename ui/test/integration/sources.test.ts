// @vitest-environment node
// The music source clients against real servers on loopback: the project's local library server
// scanning a generated folder, Debian's supysonic as the music server (behind a token adapter),
// and the merged client over both.

import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Favorites } from '../../src/engine/favorites';
import { PlaylistStore } from '../../src/engine/playlists';
import { LibraryClient } from '../../src/engine/sources/library';
import { connectSources, probeCrossOrigin } from '../../src/engine/sources/connect';
import { LocalLibraryClient } from '../../src/engine/sources/local';
import { SubsonicClient, SubsonicError } from '../../src/engine/sources/subsonic';
import type { Fetch } from '../../src/engine/types';
import { ABBEY_ROAD, KIND_OF_BLUE, PASTEL_BLUES, hasFfmpeg, makeMusicFolder } from '../support/music-folder';
import { SERVERS_BIN, hasServersBin, startServers, type RunningServers } from '../support/jivelantern-servers';
import { hasSupysonic, startSupysonic, type RunningSupysonic } from '../support/supysonic';
import { MemoryStorage } from '../support/fake-net';

const USER = 'kiosk';
const PASSWORD = 'pa55 wörd';
const fetchNode: Fetch = (url, init) => fetch(url, init);
const noShell = { isNative: () => false, invoke: async () => undefined as never };
const ffmpegReady = await hasFfmpeg();

if (!hasServersBin) console.warn(`Skipping local server suites: ${SERVERS_BIN} is missing (build the jivelantern-servers target).`);
if (!hasSupysonic) console.warn('Skipping music server suites: supysonic is not installed (apt-get install supysonic python3-waitress).');
if (!ffmpegReady) console.warn('Skipping integration suites: ffmpeg is needed to generate the music folders.');

let tmp = '';
let servers: RunningServers | undefined;
let supysonic: RunningSupysonic | undefined;

function localClient(): LocalLibraryClient {
  return new LocalLibraryClient({ fetch: fetchNode, pageBase: () => servers!.local, bridge: noShell });
}

function serverClient(password = PASSWORD): SubsonicClient {
  return new SubsonicClient({ url: supysonic!.base, username: USER, password }, { fetch: fetchNode, queueBase: () => '' });
}

async function scanned(local: LocalLibraryClient, path: string): Promise<void> {
  await local.scan(path);
  await scanFinished(local);
}

async function scanFinished(local: LocalLibraryClient): Promise<void> {
  const deadline = Date.now() + 30000;
  for (;;) {
    const status = await local.getLibraryStatus();
    if (!status.scanning) {
      if (status.error) throw new Error(`scan failed: ${status.error}`);
      return;
    }
    if (Date.now() > deadline) throw new Error('scan did not finish');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const useServers = hasServersBin && ffmpegReady;
/** The folder the local library server scans. */
let localMusic = '';
const useSupysonic = hasSupysonic && ffmpegReady;

beforeAll(async () => {
  if (!useServers && !useSupysonic) return;
  tmp = await mkdtemp(join(tmpdir(), 'jl-sources-'));
  localMusic = join(tmp, 'local-music');
  const serverMusic = join(tmp, 'server-music');
  await Promise.all([
    makeMusicFolder(localMusic, [KIND_OF_BLUE, PASTEL_BLUES]),
    makeMusicFolder(serverMusic, [KIND_OF_BLUE, ABBEY_ROAD]),
  ]);
  await Promise.all([
    (async () => {
      if (!useServers) return;
      servers = await startServers(join(tmp, 'data'));
      await scanned(localClient(), localMusic);
    })(),
    (async () => {
      if (useSupysonic) supysonic = await startSupysonic(join(tmp, 'supysonic'), serverMusic, USER, PASSWORD);
    })(),
  ]);
}, 90000);

afterAll(async () => {
  await Promise.all([servers?.stop(), supysonic?.stop()]);
  if (tmp) await rm(tmp, { recursive: true, force: true });
});

describe.skipIf(!useServers)('local library server', () => {
  it('answers the local client: ping, library status, quick search, lyrics and streams', async () => {
    const local = localClient();
    expect(await local.ping()).toBe(true);
    const status = await local.getLibraryStatus();
    expect(status).toMatchObject({ scanning: false, album_count: 2 });
    const { songs } = await local.search('so what');
    expect(songs).toHaveLength(1);
    expect(songs[0]).toMatchObject({ title: 'So What', artist: 'Miles Davis', album: 'Kind of Blue', track: 1, source: 'local', localId: songs[0].id });
    expect(await local.getLyrics(songs[0])).toEqual({
      synced: true,
      lines: [
        { time: 500, text: 'First line' },
        { time: 1250, text: 'Second line' },
      ],
    });
    const stream = await fetch(await local.getStreamUrlAsync(songs[0].id), { headers: { Range: 'bytes=0-1' } });
    expect(stream.status).toBe(206);
    await stream.arrayBuffer();
  });

  it('refuses a relative scan path with the server text', async () => {
    await expect(localClient().scan('music')).rejects.toThrow('path must be absolute');
  });

  it('serves the merged client with only the local source', async () => {
    const client = new LibraryClient(undefined, { fetch: fetchNode, queueBase: () => '' });
    await client.attachLocal(servers!.local);
    expect(client.isLocal('anything')).toBe(true);
    await client.ping();

    const albums = await client.getAlbumList('alphabeticalByName', 200, 0);
    expect(albums.map((a) => [a.name, a.artist, a.source])).toEqual([
      ['Kind of Blue', 'Miles Davis', 'local'],
      ['Pastel Blues', 'Nina Simone', 'local'],
    ]);
    const album = await client.getAlbum(albums[0].id);
    expect(album.song.map((s) => [s.track, s.title, s.source, s.localId === s.id])).toEqual([
      [1, 'So What', 'local', true],
      [2, 'Freddie Freeloader', 'local', true],
    ]);
    expect((await fetch(client.getCoverUrl(album.id)!)).status).not.toBe(404);
    expect(await client.getSong(album.song[0].id)).toMatchObject({ title: 'So What', source: 'local', localId: album.song[0].id });

    const artists = await client.getArtists();
    expect(artists.map((a) => a.name)).toEqual(['Miles Davis', 'Nina Simone']);
    const page = await client.getArtist(artists[0].id);
    expect(page.album.map((a) => a.name)).toEqual(['Kind of Blue']);

    const genres = await client.getGenres();
    expect(genres).toEqual([{ name: 'jazz', songCount: 3, albumCount: 2 }]);
    expect((await client.getAllSongsByGenre('Jazz')).map((s) => s.title).sort()).toEqual(['Freddie Freeloader', 'Sinnerman', 'So What']);

    const found = await client.search('blue');
    expect(found.album.map((a) => a.name)).toEqual(['Kind of Blue', 'Pastel Blues']);

    const lyrics = await client.getLyrics(album.song[0]);
    expect(lyrics?.lines.map((l) => l.text)).toEqual(['First line', 'Second line']);
  });

  it('stars and unstars local songs and albums through the merged client', async () => {
    const client = new LibraryClient(undefined, { fetch: fetchNode, queueBase: () => '' });
    await client.attachLocal(servers!.local);
    const favorites = new Favorites();
    await favorites.setClient(client);
    const [album] = await client.getAlbumList('alphabeticalByName', 1, 0);
    await favorites.toggleStarAlbum(album.id);
    const starred = await client.getStarred();
    expect(starred.album.map((a) => a.id)).toEqual([album.id]);
    expect(starred.song.map((s) => s.title).sort()).toEqual(['Freddie Freeloader', 'So What']);
    await favorites.refreshFavorites();
    expect(favorites.getState().favoriteSongs).toHaveLength(2);
    await favorites.toggleStarAlbum(album.id);
    expect(await client.getStarred()).toEqual({ song: [], album: [], artist: [] });
  });
});

describe.skipIf(!useSupysonic)('music server (supysonic behind a token adapter)', () => {
  it('authenticates with a token and reports a wrong password as a Subsonic error', async () => {
    await serverClient().ping();
    const error = await serverClient('wrong').ping().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SubsonicError);
    expect(error).toMatchObject({ code: 40 });
  });

  it('browses, searches and streams', async () => {
    const client = new LibraryClient(serverClient(), { fetch: fetchNode, queueBase: () => '' });
    const albums = await client.getAllAlbums('alphabeticalByName');
    expect(albums.map((a) => [a.name, a.source])).toEqual([
      ['Abbey Road', 'navidrome'],
      ['Kind of Blue', 'navidrome'],
    ]);
    const album = await client.getAlbum(albums[1].id);
    expect(album.song.map((s) => s.title)).toEqual(['So What', 'Freddie Freeloader']);
    const found = await client.search('come');
    expect(found.song.map((s) => s.title)).toEqual(['Come Together']);
    const stream = await fetch(client.getStreamUrl(album.song[0].id));
    expect(stream.status).toBe(200);
    expect((await stream.arrayBuffer()).byteLength).toBeGreaterThan(1000);
  });

  it('keeps playlists of server songs on the server', async () => {
    const client = new LibraryClient(serverClient(), { fetch: fetchNode, queueBase: () => '' });
    const songs = (await client.search('', 0, 10)).song;
    const playlists = new PlaylistStore(new MemoryStorage());
    const saved = await playlists.saveQueue(client, 'Integration mix', songs.slice(0, 2));
    expect(saved.source).toBe('server');
    const listed = (await playlists.list(client)).find((entry) => entry.name === 'Integration mix')!;
    expect(listed).toMatchObject({ source: 'server', songCount: 2 });
    expect((await playlists.load(client, listed)).map((s) => s.id)).toEqual(songs.slice(0, 2).map((s) => s.id));
    await playlists.delete(client, listed);
    expect((await playlists.list(client)).some((entry) => entry.name === 'Integration mix')).toBe(false);
  });
});

describe.skipIf(!useServers || !useSupysonic)('both sources', () => {
  async function connectBoth() {
    const storage = new MemoryStorage();
    const local = localClient();
    const connected = await connectSources(
      { source: 'both', url: `${supysonic!.base}/rest/`, username: USER, password: PASSWORD, path: localMusic, remember: true },
      { storage, local, clientOptions: { fetch: fetchNode, queueBase: () => '' } },
    );
    // Connecting scans the folder again; the local ids are read once that scan is done.
    await scanFinished(local);
    await connected.client.refreshLocalIds();
    return { storage, ...connected };
  }

  it('connects both, merges the catalogues with the local copy winning, and routes by id', async () => {
    const { client, storage, addresses } = await connectBoth();
    expect(storage.getItem('jl2.server.config')).toBe(JSON.stringify({ url: supysonic!.base, username: USER }));
    expect(await probeCrossOrigin(addresses, fetchNode)).toBe(true);

    const albums = await client.getAlbumList('alphabeticalByName', 200, 0);
    expect(albums.map((a) => [a.name, a.source])).toEqual([
      ['Abbey Road', 'navidrome'],
      ['Kind of Blue', 'local'],
      ['Pastel Blues', 'local'],
    ]);
    const localAlbum = await client.getAlbum(albums[1].id);
    expect(localAlbum.song.every((s) => s.source === 'local' && client.getStreamUrl(s.id).startsWith(servers!.local))).toBe(true);
    const serverAlbum = await client.getAlbum(albums[0].id);
    expect(client.getStreamUrl(serverAlbum.song[0].id).startsWith(`${supysonic!.base}/rest/stream?`)).toBe(true);

    const artists = await client.getArtists();
    expect(artists.map((a) => [a.name, a.source])).toEqual([
      ['Miles Davis', 'local'],
      ['Nina Simone', 'local'],
      ['The Beatles', 'navidrome'],
    ]);
    const found = await client.search('blue');
    expect(found.album.map((a) => [a.name, a.source])).toEqual([
      ['Kind of Blue', 'local'],
      ['Pastel Blues', 'local'],
    ]);
    // The local search also matches album names; the server's matches titles only.
    expect(found.song.map((s) => `${s.source}:${s.title}`).sort()).toEqual([
      'local:Freddie Freeloader',
      'local:Sinnerman',
      'local:So What',
    ]);
  });

  it('stars each item on the source that owns it', async () => {
    const { client } = await connectBoth();
    const favorites = new Favorites();
    await favorites.setClient(client);
    const albums = await client.getAlbumList('alphabeticalByName', 200, 0);
    const serverSong = (await client.getAlbum(albums[0].id)).song[0];
    const localSong = (await client.getAlbum(albums[2].id)).song[0];
    await favorites.toggleStarSong(serverSong);
    await favorites.toggleStarSong(localSong);

    const fromServer = await serverClient().getStarred();
    expect(fromServer.song.map((s) => s.id)).toEqual([serverSong.id]);
    const local = new LibraryClient(undefined, { fetch: fetchNode, queueBase: () => '' });
    await local.attachLocal(servers!.local);
    expect((await local.getStarred()).song.map((s) => s.id)).toEqual([localSong.id]);

    await favorites.refreshFavorites();
    expect(favorites.getState().favoriteSongs.map((s) => [s.title, s.source])).toEqual([
      ['Come Together', 'navidrome'],
      ['Sinnerman', 'local'],
    ]);
    await favorites.toggleStarSong(serverSong);
    await favorites.toggleStarSong(localSong);
    expect((await client.getStarred()).song).toEqual([]);
  });
});
