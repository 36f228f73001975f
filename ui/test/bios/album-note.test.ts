import { describe, expect, it } from 'vitest';
import {
  AlbumNoteLookup,
  MUSICBRAINZ_SPACING_MS,
  NOTE_LIFETIME_MS,
  firstParagraph,
  linkedArticleTitle,
} from '../../src/screens/bios/album-note';
import type { NoteServices } from '../../src/screens/bios/note-services';
import { FakeNet, MemoryStorage, json } from '../support/fake-net';
import { manualClock } from '../support/clocks';

const SERVICES: NoteServices = {
  musicbrainzBase: 'http://mb.test',
  wikipediaBase: 'http://wiki.test',
  wikipediaDomain: 'wikipedia.org',
  articleBase: 'https://en.wikipedia.org/wiki/',
  makerSite: 'https://maker.test',
};
const SNIPPET_KEY = 'jl:albumSnippet';

const releaseLinking = (resource: string) => ({
  releases: [{ relations: [{ type: 'url', url: { resource: 'https://www.discogs.com/release/1' } }, { type: 'url', url: { resource } }] }],
});
const extracts = (extract: string) => ({ query: { pages: { '4711': { title: 'x', extract } } } });

describe('note text', () => {
  const long = 'a'.repeat(500);
  it.each([
    ['keeps the first paragraph only', 'First  para\tgraph.\nSecond paragraph.', 'First para graph.'],
    ['trims and folds white space', '   Spaced \u00a0 out  ', 'Spaced out'],
    ['cuts a long first paragraph to 320 characters', `${long}\nmore`, 'a'.repeat(320)],
    ['gives nothing for an extract that starts with a line feed', '\nBody', ''],
  ])('%s', (_name, extract, expected) => {
    expect(firstParagraph(extract)).toBe(expected);
  });
});

describe('article title from a release', () => {
  it.each([
    ['the linked article, underscores read as spaces', releaseLinking('https://en.wikipedia.org/wiki/Kind_of_Blue'), 'Kind of Blue'],
    ['percent escapes kept as they are', releaseLinking('https://en.wikipedia.org/wiki/Sgt._Pepper%27s'), 'Sgt. Pepper%27s'],
    ['no title from an address ending in a slash', releaseLinking('https://en.wikipedia.org/wiki/'), undefined],
    ['no title without a link to the domain', releaseLinking('https://example.org/wiki/X'), undefined],
    ['only the first release counts', { releases: [{}, releaseLinking('https://en.wikipedia.org/wiki/X').releases[0]] }, undefined],
    ['no releases', { count: 0 }, undefined],
    ['not an object', 'nope', undefined],
  ])('%s', (_name, answer, expected) => {
    expect(linkedArticleTitle(answer, 'wikipedia.org')).toBe(expected);
  });
});

/** A look-up on a fake network and clock; `answers` replaces the default routes. */
function lookupOn(answers: { release?: unknown; search?: unknown; extract?: unknown } = {}, onFetch = (_url: string) => {}) {
  const net = new FakeNet()
    .route('http://mb.test/ws/2/release/', () => answers.release ?? releaseLinking('https://en.wikipedia.org/wiki/Blue_Train'))
    .route('http://wiki.test/w/api.php', (url) =>
      url.searchParams.get('list') === 'search'
        ? (answers.search ?? { query: { search: [{ title: 'Found By Search' }] } })
        : (answers.extract ?? extracts('Blue Train is an album.\nRecorded in 1957.')),
    );
  const storage = new MemoryStorage();
  const clock = manualClock(1_000_000);
  const fetch: typeof net.fetch = (url, init) => {
    onFetch(url);
    return net.fetch(url, init);
  };
  const lookup = new AlbumNoteLookup({ fetch, storage, clock, services: SERVICES });
  const stored = () => JSON.parse(storage.items.get(SNIPPET_KEY) ?? '{}') as Record<string, unknown>;
  return { net, storage, clock, lookup, stored };
}

describe('album note look-up', () => {
  it('finds the release’s article and asks for its extract, with the service identity', async () => {
    const { net, lookup, stored, clock } = lookupOn();
    const note = await lookup.find('Blue Train', 'John Coltrane');
    expect(note).toEqual({ text: 'Blue Train is an album.', url: 'https://en.wikipedia.org/wiki/Blue%20Train' });

    const [release, extract] = net.calls;
    expect(release.url.search).toBe(
      `?query=${encodeURIComponent('release:"Blue Train" AND artist:"John Coltrane"')}&limit=3&fmt=json`,
    );
    expect(new Headers(release.init?.headers).get('User-Agent')).toBe('JiveLantern/3.0 (kiosk app; +https://maker.test)');
    expect(extract.url.search).toBe(
      '?action=query&prop=extracts&exintro&explaintext&format=json&origin=*&titles=Blue%20Train',
    );
    expect(net.calls).toHaveLength(2);
    expect(stored()).toEqual({
      'john coltrane|blue train': { snippet: 'Blue Train is an album.', url: 'https://en.wikipedia.org/wiki/Blue%20Train', ts: clock.time },
    });
  });

  it('falls back to the encyclopaedia search when the release links no article', async () => {
    const { net, lookup } = lookupOn({ release: { releases: [{ relations: [] }] } });
    expect(await lookup.find('Giant Steps', 'John Coltrane')).toMatchObject({ url: 'https://en.wikipedia.org/wiki/Found%20By%20Search' });
    const search = net.callsTo('/w/api.php')[0];
    expect(search.url.search).toBe(
      `?action=query&list=search&srsearch=${encodeURIComponent('Giant Steps John Coltrane music')}&srlimit=3&format=json&origin=*`,
    );
    expect(net.callsTo('/w/api.php')[1].url.searchParams.get('titles')).toBe('Found By Search');
  });

  it.each([
    ['every service failing', { release: json({}, 503), search: json({}, 500) }, undefined],
    ['no search result', { release: {}, search: { query: { search: [] } } }, undefined],
    ['an empty extract', { extract: extracts('') }, 'https://en.wikipedia.org/wiki/Blue%20Train'],
    ['no page in the extract answer', { extract: { query: {} } }, 'https://en.wikipedia.org/wiki/Blue%20Train'],
  ])('stores a miss for %s and asks nothing more for 30 days', async (_name, answers, url) => {
    const { net, lookup, stored, clock } = lookupOn(answers);
    expect(await lookup.find('Blue Train', 'John Coltrane')).toBeUndefined();
    expect(stored()['john coltrane|blue train']).toEqual({ snippet: null, ...(url ? { url } : {}), ts: clock.time });
    const asked = net.calls.length;
    clock.time += NOTE_LIFETIME_MS - 1;
    expect(await lookup.find('BLUE TRAIN', 'john coltrane')).toBeUndefined();
    expect(net.calls).toHaveLength(asked);
  });

  it('answers from the cache for 30 days, then looks up again and overwrites the entry', async () => {
    const { net, lookup, stored, clock } = lookupOn();
    const first = await lookup.find('Blue Train', 'John Coltrane');
    clock.time += NOTE_LIFETIME_MS - 1;
    expect(await lookup.find('Blue Train', 'John Coltrane')).toEqual(first);
    expect(net.calls).toHaveLength(2);

    clock.time += 1;
    await lookup.find('Blue Train', 'John Coltrane');
    expect(net.calls).toHaveLength(4);
    expect(stored()['john coltrane|blue train']).toMatchObject({ ts: clock.time });
  });

  it('keeps the other albums’ entries and tolerates a corrupt or failing storage', async () => {
    const { lookup, storage, stored } = lookupOn();
    storage.items.set(SNIPPET_KEY, '{"a|b": {"snippet": "kept", "ts": 1}}');
    await lookup.find('Blue Train', 'John Coltrane');
    expect(Object.keys(stored()).sort()).toEqual(['a|b', 'john coltrane|blue train']);

    storage.items.set(SNIPPET_KEY, 'not json');
    expect(await lookup.find('Blue Train', 'John Coltrane')).toMatchObject({ text: 'Blue Train is an album.' });

    storage.broken = true;
    expect(await lookup.find('Blue Train', 'John Coltrane')).toMatchObject({ text: 'Blue Train is an album.' });
  });

  it('looks nothing up for an album without a name', async () => {
    const { net, lookup, stored } = lookupOn();
    expect(await lookup.find('', 'John Coltrane')).toBeUndefined();
    expect(net.calls).toHaveLength(0);
    expect(stored()).toEqual({});
  });

  it('shares one look-up between screens asking at once, and spaces release searches 1.1 s apart', async () => {
    const searchTimes: number[] = [];
    const { lookup, clock } = lookupOn({}, (url) => {
      if (url.includes('/ws/2/release/')) searchTimes.push(clock.now());
    });
    const [a, b, c] = await Promise.all([
      lookup.find('Blue Train', 'John Coltrane'),
      lookup.find('Blue Train', 'John Coltrane'),
      lookup.find('Ballads', 'John Coltrane'),
    ]);
    expect(a).toEqual(b);
    expect(c).toBeDefined();
    expect(searchTimes).toHaveLength(2);
    expect(searchTimes[1] - searchTimes[0]).toBeGreaterThanOrEqual(MUSICBRAINZ_SPACING_MS);
  });
});
