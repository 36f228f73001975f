// One-paragraph album notes from the encyclopaedia: the release's linked article (found through
// the music-metadata service) or the encyclopaedia's own search, then the article's first
// paragraph. Answers, misses included, are kept for 30 days in persistent storage, so an album
// is looked up at most once a month however often it is shown.

import type { Clock } from '../../engine/clock';
import { STORAGE_KEYS, isRecord, readRecord, writeJson, type KeyValueStorage } from '../../engine/storage';
import type { Fetch } from '../../engine/types';
import { noteUserAgent, type NoteServices } from './note-services';

export interface AlbumNote {
  text: string;
  /** The article the text comes from. */
  url?: string;
}

/** A stored look-up: the note text (null for a miss), its article and when it was made. */
interface CachedNote {
  snippet: string | null;
  url?: string;
  ts: number;
}

export const NOTE_LIFETIME_MS = 720 * 60 * 60 * 1000;
export const NOTE_MAX_CHARS = 320;
/** The metadata service allows about one request a second. */
export const MUSICBRAINZ_SPACING_MS = 1100;
const REQUEST_TIMEOUT_MS = 10000;

export function noteCacheKey(album: string, artist: string): string {
  return `${artist}|${album}`.toLowerCase();
}

/** The first paragraph of an article extract, white space folded, at most 320 characters. */
export function firstParagraph(extract: string): string {
  return extract.split('\n', 1)[0].replace(/\s+/g, ' ').trim().slice(0, NOTE_MAX_CHARS);
}

/**
 * The article title a release search answer links to: the first release's first link whose
 * address is on the encyclopaedia's domain, its last path segment with "_" read as spaces.
 */
export function linkedArticleTitle(answer: unknown, domain: string): string | undefined {
  const release = isRecord(answer) && Array.isArray(answer.releases) ? answer.releases[0] : undefined;
  const relations = isRecord(release) && Array.isArray(release.relations) ? release.relations : [];
  for (const relation of relations) {
    if (!isRecord(relation) || (relation.type !== 'url' && relation['target-type'] !== 'url')) continue;
    const resource = isRecord(relation.url) ? relation.url.resource : undefined;
    if (typeof resource !== 'string' || !resource.includes(domain)) continue;
    const path = resource.split(/[?#]/, 1)[0];
    return path.slice(path.lastIndexOf('/') + 1).replaceAll('_', ' ') || undefined;
  }
  return undefined;
}

/** The first result's title of an encyclopaedia search answer. */
export function searchResultTitle(answer: unknown): string | undefined {
  const query = isRecord(answer) ? answer.query : undefined;
  const first = isRecord(query) && Array.isArray(query.search) ? query.search[0] : undefined;
  const title = isRecord(first) ? first.title : undefined;
  return typeof title === 'string' && title !== '' ? title : undefined;
}

/** The note text of an extracts answer (first page only), or undefined when it has none. */
export function extractNote(answer: unknown): string | undefined {
  const query = isRecord(answer) ? answer.query : undefined;
  const pages = isRecord(query) && isRecord(query.pages) ? Object.values(query.pages) : [];
  const extract = isRecord(pages[0]) ? pages[0].extract : undefined;
  const text = typeof extract === 'string' ? firstParagraph(extract) : '';
  return text === '' ? undefined : text;
}

function cachedNote(value: unknown): CachedNote | undefined {
  if (!isRecord(value) || typeof value.ts !== 'number') return undefined;
  if (typeof value.snippet !== 'string' && value.snippet !== null) return undefined;
  return { snippet: value.snippet, url: typeof value.url === 'string' ? value.url : undefined, ts: value.ts };
}

export interface NoteLookupOptions {
  fetch: Fetch;
  storage: KeyValueStorage;
  clock: Pick<Clock, 'now' | 'setTimeout'>;
  services: NoteServices;
}

export class AlbumNoteLookup {
  /** Look-ups under way, so that two screens showing one album share its requests. */
  private readonly pending = new Map<string, Promise<AlbumNote | undefined>>();
  private musicbrainzQueue: Promise<void> = Promise.resolve();
  private musicbrainzLast = Number.NEGATIVE_INFINITY;

  constructor(private readonly options: NoteLookupOptions) {}

  /** The album's note, from the cache while it is younger than 30 days, else looked up. */
  find(album: string, artist: string): Promise<AlbumNote | undefined> {
    if (album === '') return Promise.resolve(undefined);
    const key = noteCacheKey(album, artist);
    const cached = cachedNote(this.readCache()[key]);
    if (cached && this.options.clock.now() - cached.ts < NOTE_LIFETIME_MS) {
      return Promise.resolve(cached.snippet === null ? undefined : { text: cached.snippet, url: cached.url });
    }
    let lookup = this.pending.get(key);
    if (!lookup) {
      lookup = this.lookUp(key, album, artist).finally(() => this.pending.delete(key));
      this.pending.set(key, lookup);
    }
    return lookup;
  }

  private async lookUp(key: string, album: string, artist: string): Promise<AlbumNote | undefined> {
    const { services } = this.options;
    const title = (await this.titleFromMusicBrainz(album, artist)) ?? (await this.titleFromSearch(album, artist));
    const url = title === undefined ? undefined : services.articleBase + encodeURIComponent(title);
    const text = title === undefined ? undefined : extractNote(await this.fetchExtract(title));
    // Read again: another look-up may have stored its entry while this one waited.
    const cache = this.readCache();
    cache[key] = { snippet: text ?? null, ...(url === undefined ? {} : { url }), ts: this.options.clock.now() };
    writeJson(this.options.storage, STORAGE_KEYS.albumSnippet, cache);
    return text === undefined ? undefined : { text, url };
  }

  private async titleFromMusicBrainz(album: string, artist: string): Promise<string | undefined> {
    const { services } = this.options;
    const query = encodeURIComponent(`release:"${album}" AND artist:"${artist}"`);
    await this.musicbrainzTurn();
    const answer = await this.getJson(`${services.musicbrainzBase}/ws/2/release/?query=${query}&limit=3&fmt=json`, {
      'User-Agent': noteUserAgent(services),
    });
    return linkedArticleTitle(answer, services.wikipediaDomain);
  }

  private async titleFromSearch(album: string, artist: string): Promise<string | undefined> {
    const search = encodeURIComponent(`${album} ${artist} music`);
    return searchResultTitle(
      await this.getEncyclopaedia(`action=query&list=search&srsearch=${search}&srlimit=3&format=json&origin=*`),
    );
  }

  private fetchExtract(title: string): Promise<unknown> {
    return this.getEncyclopaedia(
      `action=query&prop=extracts&exintro&explaintext&format=json&origin=*&titles=${encodeURIComponent(title)}`,
    );
  }

  private getEncyclopaedia(query: string): Promise<unknown> {
    const { services } = this.options;
    // Browsers may not set User-Agent; the encyclopaedia reads this header in its place.
    return this.getJson(`${services.wikipediaBase}/w/api.php?${query}`, { 'Api-User-Agent': noteUserAgent(services) });
  }

  /** The JSON body of a successful answer; undefined for any failure. */
  private async getJson(url: string, headers: Record<string, string>): Promise<unknown> {
    try {
      const response = await this.options.fetch(url, { headers, signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS) });
      return response.ok ? await response.json() : undefined;
    } catch {
      return undefined;
    }
  }

  /** Waits until this request may go: one metadata request at a time, 1.1 s apart. */
  private musicbrainzTurn(): Promise<void> {
    const { clock } = this.options;
    const turn = this.musicbrainzQueue.then(
      () =>
        new Promise<void>((resolve) => {
          const go = () => {
            this.musicbrainzLast = clock.now();
            resolve();
          };
          const wait = this.musicbrainzLast + MUSICBRAINZ_SPACING_MS - clock.now();
          if (wait > 0) clock.setTimeout(go, wait);
          else go();
        }),
    );
    this.musicbrainzQueue = turn;
    return turn;
  }

  private readCache(): Record<string, unknown> {
    return readRecord(this.options.storage, STORAGE_KEYS.albumSnippet) ?? {};
  }
}
