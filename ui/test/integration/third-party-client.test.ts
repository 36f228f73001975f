// @vitest-environment node
// The local library server as a Subsonic server for a client we did not write: a published
// Subsonic client library browses, searches, stars and streams a generated folder with the
// user name "local", the way any Subsonic app pointed at the kiosk would. The server routes the
// bare endpoint names ("/rest/ping"); this library always adds ".view", so its requests are
// given the server's form on their way out.

import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { SubsonicAPI } from 'subsonic-api';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { KIND_OF_BLUE, PASTEL_BLUES, hasFfmpeg, makeMusicFolder } from '../support/music-folder';
import { SERVERS_BIN, hasServersBin, scanFolder, startServers, type RunningServers } from '../support/jivelantern-servers';

const ready = hasServersBin && (await hasFfmpeg());
if (!ready) console.warn(`Skipping the Subsonic client suite: needs ffmpeg and ${SERVERS_BIN} (build the jivelantern-servers target).`);

let tmp = '';
let servers: RunningServers | undefined;
let api: SubsonicAPI;

beforeAll(async () => {
  if (!ready) return;
  tmp = await mkdtemp(join(tmpdir(), 'jl-client-'));
  await makeMusicFolder(join(tmp, 'music'), [KIND_OF_BLUE, PASTEL_BLUES]);
  servers = await startServers(join(tmp, 'data'));
  await scanFolder(servers.local, join(tmp, 'music'));
  api = new SubsonicAPI({
    url: servers.local,
    auth: { username: 'local', password: 'any' },
    fetch: (url, init) => fetch(String(url).replace(/(\/rest\/\w+)\.view\b/, '$1'), init),
  });
}, 90_000);

afterAll(async () => {
  await servers?.stop();
  if (tmp) await rm(tmp, { recursive: true, force: true });
});

describe.runIf(ready)('a published Subsonic client', () => {
  it('browses artists, album lists and an album', async () => {
    expect((await api.ping()).status).toBe('ok');
    const { artists } = await api.getArtists();
    const names = artists.index?.flatMap((index) => (index.artist ?? []).map((artist) => artist.name));
    expect(names).toEqual(expect.arrayContaining(['Miles Davis', 'Nina Simone']));

    const { albumList2 } = await api.getAlbumList2({ type: 'alphabeticalByName', size: 10 });
    expect(albumList2.album?.map((album) => album.name)).toEqual(['Kind of Blue', 'Pastel Blues']);
    const kindOfBlue = albumList2.album!.find((album) => album.name === 'Kind of Blue')!;
    const { album } = await api.getAlbum({ id: kindOfBlue.id });
    expect(album.song?.map((song) => [song.track, song.title])).toEqual([
      [1, 'So What'],
      [2, 'Freddie Freeloader'],
    ]);
  });

  it('searches, stars and streams a song with a byte range', async () => {
    const { searchResult3 } = await api.search3({ query: 'freddie' });
    const song = searchResult3.song?.[0];
    expect(song?.title).toBe('Freddie Freeloader');

    await api.star({ id: song!.id });
    const { starred2 } = await api.getStarred2();
    expect(starred2.song?.map((starredSong) => starredSong.id)).toContain(song!.id);
    await api.unstar({ id: song!.id });
    expect((await api.getStarred2()).starred2.song ?? []).toHaveLength(0);

    const whole = await api.stream({ id: song!.id });
    expect(whole.status).toBe(200);
    expect(whole.headers.get('content-type')).toBe('audio/mpeg');
    const bytes = new Uint8Array(await whole.arrayBuffer());
    expect(bytes.length).toBeGreaterThan(1000);

    // A player seeking asks for the rest of the file from a byte offset.
    const streamUrl = new URL(whole.url);
    const partial = await fetch(streamUrl, { headers: { Range: 'bytes=100-' } });
    expect(partial.status).toBe(206);
    expect(partial.headers.get('content-range')).toBe(`bytes 100-${bytes.length - 1}/${bytes.length}`);
    expect(new Uint8Array(await partial.arrayBuffer())).toEqual(bytes.subarray(100));
  });
});
