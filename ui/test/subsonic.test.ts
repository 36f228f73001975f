import { describe, expect, it } from 'vitest';
import {
  SubsonicClient,
  SubsonicError,
  normaliseServerUrl,
  parseLyricsText,
  subsonicToken,
} from '../src/engine/sources/subsonic';
import { FakeNet, SubsonicFailure, json, seededRandom } from './support/fake-net';

const NAV = 'http://nav.test:4533';

function client(net: FakeNet, url = NAV, queueBase = '') {
  return new SubsonicClient(
    { url, username: 'dj ana', password: 'sesame' },
    { fetch: net.fetch, random: seededRandom(7), queueBase: () => queueBase },
  );
}

describe('server address typed at setup', () => {
  it.each([
    ['  music.lan:4533  ', 'http://music.lan:4533'],
    ['HTTPS://music.lan/', 'HTTPS://music.lan'],
    ['music.lan:4533/rest/', 'http://music.lan:4533'],
    ['http://music.lan/navi/REST', 'http://music.lan/navi'],
    ['http://music.lan/restful', 'http://music.lan/restful'],
  ])('%j becomes %j', (typed, expected) => {
    expect(normaliseServerUrl(typed)).toBe(expected);
  });

  it('sends requests to exactly one /rest segment', async () => {
    const net = new FakeNet().subsonic('http://music.lan:4533', { ping: () => ({}) });
    await client(net, normaliseServerUrl('music.lan:4533/rest/')).ping();
    expect(net.calls[0].url.pathname).toBe('/rest/ping');
  });
});

describe('authentication', () => {
  it('makes the token from password and salt (the published example)', () => {
    expect(subsonicToken('sesame', 'c19b2d')).toBe('26719a1196d2a940705a59634eb18eab');
  });

  it('sends u, t, s, v, c first, then the parameters, then f=json, with one salt per client', async () => {
    const net = new FakeNet().subsonic(NAV, { getAlbum: () => ({ album: { id: 'a', name: 'A', song: [] } }) });
    const c = client(net);
    await c.getAlbum('a');
    await c.getAlbum('a');
    const [first, second] = net.calls.map((call) => call.url.searchParams);
    expect([...first.keys()]).toEqual(['u', 't', 's', 'v', 'c', 'id', 'f']);
    expect(first.get('u')).toBe('dj ana');
    expect(first.get('s')).toMatch(/^[0-9a-z]{8}$/);
    expect(first.get('t')).toBe(subsonicToken('sesame', first.get('s')!));
    expect([first.get('v'), first.get('c'), first.get('f')]).toEqual(['1.16.1', 'JiveLantern', 'json']);
    expect(second.get('s')).toBe(first.get('s'));
  });
});

describe('answers', () => {
  it.each([
    ['a failing status', () => json({}, 500), 500, 'Server responded 500'],
    ['an error envelope', () => ({ 'subsonic-response': { status: 'failed', error: { code: 40, message: 'Wrong' } } }), 40, 'Wrong'],
    ['an error envelope without detail', () => ({ 'subsonic-response': { status: 'failed' } }), -1, 'Unknown error'],
  ])('%s fails with a SubsonicError', async (_name, answer, code, message) => {
    const net = new FakeNet().route(`${NAV}/rest/ping`, answer);
    const error = await client(net).ping().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SubsonicError);
    expect(error).toMatchObject({ code, message });
  });

  it('fails a body without the envelope (the local server error form) as malformed', async () => {
    const net = new FakeNet().route(`${NAV}/rest/getAlbum`, () => ({ error: 'unknown album' }));
    await expect(client(net).getAlbum('x')).rejects.toThrow('Malformed response');
  });

  it('lets a transport failure through as it is', async () => {
    await expect(client(new FakeNet()).ping()).rejects.toThrow(TypeError);
  });

  it('pages whole catalogues by 500 and stops at a short page or at the maximum', async () => {
    const offsets: string[] = [];
    const net = new FakeNet().subsonic(NAV, {
      getAlbumList2: (q) => {
        offsets.push(q.get('offset')!);
        const count = Number(q.get('offset')) < 1000 ? 500 : 20;
        return { albumList2: { album: Array.from({ length: count }, (_, i) => ({ id: `${q.get('offset')}-${i}` })) } };
      },
    });
    expect(await client(net).getAllAlbums('newest', {}, 100000)).toHaveLength(1020);
    expect(offsets).toEqual(['0', '500', '1000']);
    offsets.length = 0;
    expect(await client(net).getAllAlbums('newest', { genre: 'Rock' }, 600)).toHaveLength(600);
    expect(offsets).toEqual(['0', '500']);
    expect(net.calls.at(-1)!.url.searchParams.get('genre')).toBe('Rock');
  });

  it('reads genres by name, else value, else Unknown', async () => {
    const net = new FakeNet().subsonic(NAV, {
      getGenres: () => ({ genres: { genre: [{ name: 'Rock', songCount: 3, albumCount: 1 }, { value: 'jazz' }, {}] } }),
    });
    expect(await client(net).getGenres()).toEqual([
      { name: 'Rock', songCount: 3, albumCount: 1 },
      { name: 'jazz', songCount: 0, albumCount: 0 },
      { name: 'Unknown', songCount: 0, albumCount: 0 },
    ]);
  });

  it('sends repeated song ids when creating a playlist and one star field only', async () => {
    const net = new FakeNet().subsonic(NAV, {
      createPlaylist: () => ({ playlist: { id: 'p9' } }),
      star: () => ({}),
    });
    const c = client(net);
    expect(await c.createPlaylist('Party', ['s1', 's2'])).toBe('p9');
    expect(net.calls[0].url.searchParams.getAll('songId')).toEqual(['s1', 's2']);
    await c.star({ albumId: 'al1', artistId: 'ar1' });
    expect(net.calls[1].url.searchParams.get('albumId')).toBe('al1');
    expect(net.calls[1].url.searchParams.has('artistId')).toBe(false);
  });
});

describe('addresses', () => {
  it('builds stream addresses with the FLAC request only when asked', () => {
    const c = client(new FakeNet());
    const plain = new URL(c.getStreamUrl('s 1'));
    expect(plain.pathname).toBe('/rest/stream');
    expect(plain.searchParams.get('id')).toBe('s 1');
    expect(plain.searchParams.has('format')).toBe(false);
    expect(plain.searchParams.has('f')).toBe(false);
    expect(c.getStreamUrl('s1', true)).toMatch(/&id=s1&format=flac$/);
  });

  it('routes covers through the guest server when its address is known', () => {
    const net = new FakeNet();
    expect(client(net, NAV, 'http://127.0.0.1:8890').getCoverUrl('al-1', 120)).toBe(
      'http://127.0.0.1:8890/art/nd/al-1?size=120',
    );
    const direct = new URL(client(net).getCoverUrl('al-1')!);
    expect([direct.pathname, direct.searchParams.get('size')]).toEqual(['/rest/getCoverArt', '300']);
    expect(client(net).getCoverUrl('')).toBeUndefined();
  });
});

describe('lyrics', () => {
  it.each([
    [
      'timed lines, every line tagged',
      '[00:01.5]One\r\n\r\n[1:02]  Two  \n[00:04.00]',
      {
        synced: true,
        lines: [
          { time: 1500, text: 'One' },
          { time: 62000, text: 'Two' },
          { time: 4000, text: '' },
        ],
      },
    ],
    [
      'a colon before the fraction times the line but does not count as synced',
      '[01:02:345]Three',
      { synced: false, lines: [{ time: 62345, text: 'Three' }] },
    ],
    [
      'a line without a tag makes it unsynced and stays untrimmed',
      '[00:01.10]One\n  plain  ',
      { synced: false, lines: [{ time: 1100, text: 'One' }, { text: '  plain  ' }] },
    ],
    ['plain text', 'Line one\nLine two', { synced: false, lines: [{ text: 'Line one' }, { text: 'Line two' }] }],
  ])('parses %s', (_name, text, expected) => {
    expect(parseLyricsText(text)).toEqual(expected);
  });

  it('reads structured lyrics, dropping empty lines', async () => {
    const net = new FakeNet().subsonic(NAV, {
      getLyricsBySongId: () => ({
        lyricsList: {
          structuredLyrics: [
            { synced: true, line: [{ start: 500, value: ' Hi ' }, { start: 900, value: '  ' }, { time: 1200, text: 'Yo' }] },
          ],
        },
      }),
    });
    expect(await client(net).getLyrics({ id: 's1', artist: 'A', title: 'T' })).toEqual({
      synced: true,
      lines: [
        { time: 500, text: 'Hi' },
        { time: 1200, text: 'Yo' },
      ],
    });
  });

  it('falls back to lyrics by artist and title when the method is missing', async () => {
    const net = new FakeNet().subsonic(NAV, {
      getLyricsBySongId: () => {
        throw new SubsonicFailure(70, 'not found');
      },
      getLyrics: () => ({ lyrics: { value: '[00:01.00]Tagged\n\nPlain' } }),
    });
    expect(await client(net).getLyrics({ id: 's1', artist: 'Ana', title: 'Song' })).toEqual({
      synced: false,
      lines: [{ text: '[00:01.00]Tagged' }, { text: 'Plain' }],
    });
    expect(net.callsTo('/getLyrics')[0].url.searchParams.get('artist')).toBe('Ana');
  });

  it('gives none, without falling back, for an answer with neither lines nor text', async () => {
    const net = new FakeNet().subsonic(NAV, {
      getLyricsBySongId: () => ({ lyricsList: { structuredLyrics: [] } }),
      getLyrics: () => ({ lyrics: { value: 'never asked' } }),
    });
    expect(await client(net).getLyrics({ id: 's1', artist: 'A', title: 'T' })).toBeUndefined();
    expect(net.callsTo('/getLyrics')).toHaveLength(0);
  });

  it('gives none when the fallback fails too', async () => {
    expect(await client(new FakeNet()).getLyrics({ id: 's1', artist: 'A', title: 'T' })).toBeUndefined();
  });
});
