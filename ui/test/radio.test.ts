import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  PRESET_STATIONS,
  RadioStations,
  customStationName,
  isStationAddress,
  presetGenres,
  searchDirectory,
  stationStreamUrl,
  tagVariants,
  type DirectoryStation,
} from '../src/engine/radio';
import { radioDirectoryBases } from '../src/engine/settings';
import { FakeNet, MemoryStorage, json } from './support/fake-net';

describe('presets', () => {
  it('holds 46 stations with unique ids and web addresses, in genre groups', () => {
    expect(PRESET_STATIONS).toHaveLength(46);
    expect(new Set(PRESET_STATIONS.map((s) => s.id)).size).toBe(46);
    expect(PRESET_STATIONS.every((s) => isStationAddress(s.url))).toBe(true);
    expect(presetGenres().map((g) => g.genre)).toEqual([
      'Pop', 'Hip-Hop/Rap', 'Rock', 'Metal', 'Country', 'Reggae', 'EDM', 'Ambient',
      'Jazz', 'Classical', 'World', 'Eclectic', 'Lounge', 'Folk', 'Progressive', 'News',
    ]);
    expect(presetGenres().find((g) => g.genre === 'EDM')?.count).toBe(6);
  });
});

describe('tag variants', () => {
  it.each([
    ['Hip-Hop / Jazz', ['hip-hop', 'hip hop', 'hiphop', 'jazz', 'hip', 'hop']],
    ['drum_and bass', ['drum_and bass', 'drum and bass', 'drumandbass', 'drum', 'and', 'bass']],
    ['a | Lo-Fi;;  ', ['lo-fi', 'lo fi', 'lofi', 'lo', 'fi']],
    ['rock,pop,jazz,soul', ['rock', 'pop', 'jazz', 'soul']],
    ['one two three four five six seven', ['one two three four five six seven', 'onetwothreefourfivesixseven', 'one', 'two', 'three', 'four']],
  ])('%j gives %j', (text, expected) => {
    expect(tagVariants(text)).toEqual(expected);
  });
});

describe('directory search', () => {
  const station = (uuid: string, clicks: number | undefined, extra: Partial<DirectoryStation> = {}): DirectoryStation => ({
    stationuuid: uuid,
    name: `Station ${uuid}`,
    url: `http://stream.test/${uuid}`,
    url_resolved: `https://stream.test/${uuid}.mp3`,
    tags: ' , jazz,smooth',
    clickcount: clicks,
    lastcheckok: 1,
    ...extra,
  });

  function directory(answer: (mirror: string, params: URLSearchParams) => Response | unknown) {
    const net = new FakeNet();
    for (const mirror of ['de1', 'at1']) {
      net.route(`http://${mirror}.dir.test/json/stations/search`, (url) => answer(mirror, url.searchParams));
    }
    return net;
  }
  const mirrors = ['http://de1.dir.test', 'http://at1.dir.test'];

  it('asks by name and by each tag variant, using the next mirror when one fails', async () => {
    const net = directory((mirror, params) => {
      if (mirror === 'de1') return json({}, 503);
      return params.has('name') ? [station('a', 5)] : [station('b', 9)];
    });
    const found = await searchDirectory('  Smooth Jazz ', 12, { fetch: net.fetch, mirrors });
    const queries = net.calls.filter((c) => c.url.hostname.startsWith('at1')).map((c) => Object.fromEntries(c.url.searchParams));
    expect(queries[0]).toEqual({ limit: '25', hidebroken: 'true', order: 'clickcount', reverse: 'true', name: 'Smooth Jazz' });
    expect(queries.slice(1).map((q) => [q.tagList, q.tagExact])).toEqual([
      ['smooth jazz', 'true'],
      ['smoothjazz', 'true'],
      ['smooth', 'true'],
      ['jazz', 'true'],
    ]);
    expect(net.calls[0].init?.headers).toEqual({ 'User-Agent': 'JiveLantern kiosk' });
    expect(found).toEqual([
      { id: 'b', name: 'Station b', url: 'https://stream.test/b.mp3', genre: 'jazz' },
      { id: 'a', name: 'Station a', url: 'https://stream.test/a.mp3', genre: 'jazz' },
    ]);
  });

  it('keeps playable stations once each, most clicked first, at most n', async () => {
    const net = directory(() => [
      station('dup', 3),
      station('top', 50, { tags: '' }),
      station('dup', 7),
      station('broken', 99, { lastcheckok: 0 }),
      station('rtmp', 99, { url_resolved: '', url: 'rtmp://x/y' }),
      station('blocked', 99, { url_resolved: 'https://live.streamtheworld.com/X.mp3' }),
      station('tie', 7, { url_resolved: 'https://tie.test/1' }),
      station('tie', 7, { url_resolved: 'https://tie.test/2' }),
      station('', 1, { stationuuid: undefined, name: 'Nameless', url_resolved: 'https://n.test' }),
      station('', 2, { stationuuid: undefined, name: 'Nameless', url_resolved: 'https://n.test' }),
    ]);
    const found = await searchDirectory('x', 4, { fetch: net.fetch, mirrors, excludedDomain: 'streamtheworld.com' });
    expect(found.map((s) => [s.id, s.url, s.genre])).toEqual([
      ['top', 'https://stream.test/top.mp3', 'RadioBrowser'],
      ['dup', 'https://stream.test/dup.mp3', 'jazz'],
      ['tie', 'https://tie.test/1', 'jazz'],
      ['', 'https://n.test', 'jazz'],
    ]);
  });

  it('fails with "RadioBrowser unreachable" when no query succeeds, and returns nothing for blank text', async () => {
    const net = directory(() => json({}, 500));
    await expect(searchDirectory('jazz', 12, { fetch: net.fetch, mirrors })).rejects.toThrow('RadioBrowser unreachable');
    expect(await searchDirectory('   ', 12, { fetch: net.fetch, mirrors })).toEqual([]);
    expect(net.calls).toHaveLength(4);
  });

  it('gives a mirror that does not answer 8 s, then asks the next one', async () => {
    vi.useFakeTimers();
    try {
      const net = directory((mirror) => (mirror === 'de1' ? new Promise(() => {}) : [station('a', 5)]));
      let found: unknown;
      void searchDirectory('x', 12, { fetch: net.fetch, mirrors }).then((stations) => (found = stations));
      await vi.advanceTimersByTimeAsync(7900);
      expect(found).toBeUndefined();
      await vi.advanceTimersByTimeAsync(200);
      expect(found).toEqual([{ id: 'a', name: 'Station a', url: 'https://stream.test/a.mp3', genre: 'jazz' }]);
      expect(net.calls.filter((c) => c.url.hostname.startsWith('de1')).every((c) => c.init?.signal?.aborted)).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it('uses the four mirrors of the directory host by default', () => {
    expect(radioDirectoryBases()).toEqual([
      'https://de1.api.radio-browser.info',
      'https://at1.api.radio-browser.info',
      'https://nl1.api.radio-browser.info',
      'https://fi1.api.radio-browser.info',
    ]);
  });
});

describe('stream address', () => {
  afterEach(() => {
    delete window.__JL_LOCAL_BASE__;
  });

  it('goes through the local relay with a fresh token inside the desktop app', () => {
    window.__JL_LOCAL_BASE__ = 'http://127.0.0.1:41000';
    const url = stationStreamUrl('https://radio.test/live?x=1&y=2', { now: () => 36 ** 3, random: () => 0.5 });
    expect(url).toBe('http://127.0.0.1:41000/radio/stream?url=https%3A%2F%2Fradio.test%2Flive%3Fx%3D1%26y%3D2&_rv=1000iiiii');
    expect(stationStreamUrl('https://radio.test/live')).not.toBe(stationStreamUrl('https://radio.test/live'));
  });

  it('is the station address itself elsewhere', () => {
    expect(stationStreamUrl('https://radio.test/live')).toBe('https://radio.test/live');
  });
});

describe('favourite and custom stations', () => {
  const groove = { id: 'somafm-groovesalad', name: 'Groove Salad', url: 'https://x.test/gs', genre: 'Ambient' };

  it('toggles a favourite on and off again', () => {
    const stations = new RadioStations(new MemoryStorage());
    const changes: number[] = [];
    stations.subscribe(() => changes.push(stations.favorites().length));
    expect(stations.toggleFavorite(groove)).toEqual([groove]);
    expect(stations.toggleFavorite({ id: 'c', name: 'C', url: 'https://c.test' })).toEqual([groove, { id: 'c', name: 'C', url: 'https://c.test', genre: 'Custom' }]);
    expect(stations.toggleFavorite(groove)).toEqual([{ id: 'c', name: 'C', url: 'https://c.test', genre: 'Custom' }]);
    expect(stations.removeFavorite('c')).toEqual([]);
    expect(changes).toEqual([1, 2, 1, 0]);
  });

  it('drops stored entries without text id, name and address', () => {
    const storage = new MemoryStorage();
    storage.setItem('jl:radio.favorites', JSON.stringify([groove, { id: 1, name: 'x', url: 'y' }, { id: 'z', name: 'Z' }, 'junk']));
    storage.setItem('jl:radio.custom', '{oops');
    const stations = new RadioStations(storage);
    expect(stations.favorites()).toEqual([groove]);
    expect(stations.customStations()).toEqual([]);
  });

  it('adds custom stations with a derived name and a time-based id', () => {
    const stations = new RadioStations(new MemoryStorage(), { clock: { now: () => 36 ** 2 }, random: () => 0 });
    const added = stations.addCustom('  ', '  https://ice.radio.test:8000/live.mp3 ');
    expect(added).toEqual({ id: 'custom-100-0000', name: 'ice.radio.test:8000', url: 'https://ice.radio.test:8000/live.mp3', genre: 'Custom' });
    expect(stations.customStations()).toEqual([added]);
    expect(stations.removeCustom(added.id)).toEqual([]);
  });

  it.each([
    ['Jazz FM', 'http://x.test', 'Jazz FM'],
    ['', 'HTTP://host.test/a/b', 'host.test'],
    ['', '', 'My Station'],
  ])('names %j at %j as %j', (name, url, expected) => {
    expect(customStationName(name, url)).toBe(expected);
  });

  it.each([
    ['https://a.test/x', true],
    ['http://a', true],
    ['ftp://a.test', false],
    ['https://', false],
    ['https://a.test/x y', false],
    ['a.test', false],
  ])('accepts %j as a station address: %s', (text, expected) => {
    expect(isStationAddress(text)).toBe(expected);
  });
});
