// Internet radio data: the preset stations, the station directory search, the operator's
// favourite and custom stations, and the address the audio element opens for a station.

import { localBase } from '../native';
import { STORAGE_KEYS, cachedReader, isRecord, parseJsonText, writeJson, type KeyValueStorage } from './storage';
import { pageFetch, type Fetch, type Station } from './types';
import { EXCLUDED_STREAM_DOMAIN, radioDirectoryBases } from './settings';
import { systemClock, type Clock, type TimerId } from './clock';

const SOMA = 'https://ice1.somafm.com';
const RADIO_FRANCE = 'https://icecast.radiofrance.fr';
const SRG = 'https://stream.srg-ssr.ch/m';
const ONE81 = 'https://listen.181fm.com';

export const PRESET_STATIONS: readonly Station[] = [
  { id: 'somafm-poptron', name: 'PopTron', genre: 'Pop', url: `${SOMA}/poptron-128-mp3` },
  { id: 'somafm-indiepop', name: 'Indie Pop Rocks', genre: 'Pop', url: `${SOMA}/indiepop-128-mp3` },
  { id: 'swiss-pop', name: 'Radio Swiss Pop', genre: 'Pop', url: `${SRG}/rsp/mp3_128` },
  { id: 'fip-pop', name: 'FIP Pop', genre: 'Pop', url: `${RADIO_FRANCE}/fippop-midfi.mp3` },
  {
    id: 'all-underground-hiphop',
    name: 'All Underground Hip Hop',
    genre: 'Hip-Hop/Rap',
    url: 'https://stream.zeno.fm/allundergroundhiphop',
  },
  {
    id: '100-hiphop-rnb',
    name: '100 Hip Hop and RNB FM',
    genre: 'Hip-Hop/Rap',
    url: 'https://pureplay.cdnstream1.com/6025_128.mp3',
  },
  {
    id: 'gotradio-hiphop',
    name: 'GotRadio Hip Hop Stop',
    genre: 'Hip-Hop/Rap',
    url: 'https://pureplay.cdnstream1.com/6052_128.mp3',
  },
  {
    id: 'urban-hiphop-rnb',
    name: 'Urban Radio — Hip Hop / R&B',
    genre: 'Hip-Hop/Rap',
    url: 'https://stream.urbanradio.com/hiphop-rnb.mp3',
  },
  { id: 'kexp', name: 'KEXP (Seattle)', genre: 'Rock', url: 'https://kexp-mp3-128.streamguys1.com/kexp128.mp3' },
  { id: 'radioparadise', name: 'Radio Paradise', genre: 'Rock', url: 'https://stream.radioparadise.com/mp3-128' },
  {
    id: 'rdmix-classicrock',
    name: 'RdMix Classic Rock',
    genre: 'Rock',
    url: 'https://cast1.torontocast.com:4610/stream',
  },
  { id: '181fm-rock', name: '181.FM Rock', genre: 'Rock', url: `${ONE81}/181-rock_128k.mp3` },
  { id: 'fip-rock', name: 'FIP Rock', genre: 'Rock', url: `${RADIO_FRANCE}/fiprock-midfi.mp3` },
  { id: 'somafm-metal', name: 'Metal Detector', genre: 'Metal', url: `${SOMA}/metal-128-mp3` },
  { id: 'fip-metal', name: 'FIP Metal', genre: 'Metal', url: `${RADIO_FRANCE}/fipmetal-midfi.mp3` },
  {
    id: '181fm-kickincountry',
    name: "181.FM Kickin' Country",
    genre: 'Country',
    url: `${ONE81}/181-kickincountry_128k.mp3`,
  },
  { id: 'somafm-bootliquor', name: 'Boot Liquor', genre: 'Country', url: `${SOMA}/bootliquor-128-mp3` },
  { id: 'somafm-reggae', name: 'Heavyweight Reggae', genre: 'Reggae', url: `${SOMA}/reggae-128-mp3` },
  {
    id: 'reggae-chill-cafe',
    name: 'Reggae Chill Cafe (Toronto)',
    genre: 'Reggae',
    url: 'https://cast1.torontocast.com:2060/stream',
  },
  {
    id: 'lagrosseradio-reggae',
    name: 'La Grosse Radio Reggae',
    genre: 'Reggae',
    url: 'https://hd.lagrosseradio.info/lagrosseradio-reggae-192.mp3',
  },
  { id: 'fip-reggae', name: 'FIP Reggae', genre: 'Reggae', url: `${RADIO_FRANCE}/fipreggae-midfi.mp3` },
  { id: 'somafm-sonicuniverse', name: 'Sonic Universe', genre: 'EDM', url: `${SOMA}/sonicuniverse-128-mp3` },
  { id: 'somafm-suburbsofgoa', name: 'Suburbs of Goa', genre: 'EDM', url: `${SOMA}/suburbsofgoa-128-mp3` },
  { id: 'somafm-defcon', name: 'DEF CON Radio', genre: 'EDM', url: `${SOMA}/defcon-128-mp3` },
  { id: 'somafm-beatblender', name: 'Beat Blender', genre: 'EDM', url: `${SOMA}/beatblender-128-mp3` },
  { id: 'somafm-cliqhop', name: 'Cliq Hop', genre: 'EDM', url: `${SOMA}/cliqhop-128-mp3` },
  { id: 'fip-electro', name: 'FIP Electro', genre: 'EDM', url: `${RADIO_FRANCE}/fipelectro-midfi.mp3` },
  { id: 'somafm-groovesalad', name: 'Groove Salad', genre: 'Ambient', url: `${SOMA}/groovesalad-128-mp3` },
  { id: 'somafm-dronezone', name: 'Drone Zone', genre: 'Ambient', url: `${SOMA}/dronezone-128-mp3` },
  { id: 'somafm-spacestation', name: 'Space Station Soma', genre: 'Ambient', url: `${SOMA}/spacestation-128-mp3` },
  { id: 'somafm-deepspaceone', name: 'Deep Space One', genre: 'Ambient', url: `${SOMA}/deepspaceone-128-mp3` },
  { id: 'fip-jazz', name: 'FIP Jazz', genre: 'Jazz', url: `${RADIO_FRANCE}/fipjazz-midfi.mp3` },
  { id: 'radio-swiss-jazz', name: 'Radio Swiss Jazz', genre: 'Jazz', url: `${SRG}/rsj/mp3_128` },
  {
    id: 'france-musique',
    name: 'France Musique',
    genre: 'Classical',
    url: `${RADIO_FRANCE}/francemusique-midfi.mp3`,
  },
  { id: 'wqxr', name: 'WQXR (New York)', genre: 'Classical', url: 'https://stream.wqxr.org/wqxr-web' },
  { id: 'fip-world', name: 'FIP World', genre: 'World', url: `${RADIO_FRANCE}/fipworld-midfi.mp3` },
  { id: 'fip', name: 'FIP', genre: 'Eclectic', url: `${RADIO_FRANCE}/fip-midfi.mp3` },
  { id: 'somafm-gsclassic', name: 'Groove Salad Classic', genre: 'Eclectic', url: `${SOMA}/gsclassic-128-mp3` },
  { id: 'somafm-fluid', name: 'SomaFM Fluid', genre: 'Eclectic', url: `${SOMA}/fluid-128-mp3` },
  { id: 'somafm-secretagent', name: 'Secret Agent', genre: 'Lounge', url: `${SOMA}/secretagent-128-mp3` },
  { id: '181fm-breeze', name: '181.FM The Breeze', genre: 'Lounge', url: `${ONE81}/181-breeze_128k.mp3` },
  { id: 'somafm-thistle', name: 'ThistleRadio', genre: 'Folk', url: `${SOMA}/thistle-128-mp3` },
  { id: 'somafm-folkfwd', name: 'Folk Forward', genre: 'Folk', url: `${SOMA}/folkfwd-128-mp3` },
  { id: 'somafm-thetrip', name: 'The Trip', genre: 'Progressive', url: `${SOMA}/thetrip-128-mp3` },
  { id: 'npr-news', name: 'NPR News', genre: 'News', url: 'https://npr-ice.streamguys1.com/live.mp3' },
  {
    id: 'bbc-world',
    name: 'BBC World Service',
    genre: 'News',
    url: 'https://stream.live.vc.bbcmedia.co.uk/bbc_world_service',
  },
];

/** The presets' genres in order of first appearance, with the number of presets of each. */
export function presetGenres(): { genre: string; count: number }[] {
  const counts = new Map<string, number>();
  for (const station of PRESET_STATIONS) counts.set(station.genre, (counts.get(station.genre) ?? 0) + 1);
  return [...counts].map(([genre, count]) => ({ genre, count }));
}

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

function randomBase36(length: number, random: () => number): string {
  let text = '';
  for (let i = 0; i < length; i++) text += BASE36[Math.floor(random() * 36)];
  return text;
}

export interface StreamAddressOptions {
  /** The local library server's address in the page ("" outside the desktop app). */
  localBase?: string;
  now?: () => number;
  random?: () => number;
}

/**
 * What the audio element opens for a station: inside the desktop app, the local server's relay
 * with a fresh cache-busting token (every reconnect opens a new upstream connection); elsewhere
 * the station's own address.
 */
export function stationStreamUrl(url: string, options: StreamAddressOptions = {}): string {
  const base = options.localBase ?? (typeof window === 'undefined' ? '' : localBase());
  if (!base) return url;
  const token = (options.now ?? Date.now)().toString(36) + randomBase36(5, options.random ?? Math.random);
  return `${base.replace(/\/+$/, '')}/radio/stream?url=${encodeURIComponent(url)}&_rv=${token}`;
}

/** Whether a typed custom station address is acceptable: http(s)://, then no white space. */
export function isStationAddress(text: string): boolean {
  return /^https?:\/\/\S+$/i.test(text);
}

// ---- station directory ----

/** A station as the directory answers it (the fields used). */
export interface DirectoryStation {
  stationuuid?: string;
  name?: string;
  url?: string;
  url_resolved?: string;
  tags?: string;
  clickcount?: number;
  lastcheckok?: number;
  country?: string;
  language?: string;
  codec?: string;
  bitrate?: number;
}

/** Candidate tags for a search text: each part as typed, with spaces, joined, then its words. */
export function tagVariants(text: string): string[] {
  const parts = text
    .toLowerCase()
    .split(/[/|,;]+/)
    .map((part) => part.trim())
    .filter((part) => part !== '');
  const wordsOf = (part: string) => part.split(/[\s\-_]+/).filter((word) => word !== '');
  const candidates: string[] = [];
  for (const part of parts) {
    const words = wordsOf(part);
    candidates.push(part, words.join(' '), words.join(''));
  }
  for (const part of parts) candidates.push(...wordsOf(part));

  const variants: string[] = [];
  for (const candidate of candidates) {
    const clean = candidate.trim().toLowerCase().replace(/\s+/g, ' ');
    if (clean.length < 2 || variants.includes(clean)) continue;
    variants.push(clean);
    if (variants.length === 6) break;
  }
  return variants;
}

function directoryStreamAddress(station: DirectoryStation): string {
  return station.url_resolved || station.url || '';
}

/** A directory entry as a station: its stream address, and its first tag as the genre. */
export function stationFromDirectory(station: DirectoryStation): Station {
  const firstTag = (station.tags ?? '')
    .split(',')
    .map((tag) => tag.trim())
    .find((tag) => tag !== '');
  return {
    id: station.stationuuid ?? '',
    name: station.name ?? '',
    url: directoryStreamAddress(station),
    genre: firstTag ?? 'RadioBrowser',
  };
}

function onExcludedNetwork(url: string | undefined, domain: string): boolean {
  if (!url) return false;
  try {
    const host = new URL(url).hostname.toLowerCase();
    return host === domain || host.endsWith(`.${domain}`);
  } catch {
    return false;
  }
}

/**
 * Playable stations only, one per station (the one with more clicks), most clicked first.
 */
function rankDirectoryStations(
  stations: readonly DirectoryStation[],
  n: number,
  excludedDomain = EXCLUDED_STREAM_DOMAIN,
): DirectoryStation[] {
  const kept = new Map<string, DirectoryStation>();
  for (const station of stations) {
    const stream = directoryStreamAddress(station);
    if (station.lastcheckok !== 1 || !/^https?:\/\//.test(stream)) continue;
    if (onExcludedNetwork(station.url, excludedDomain) || onExcludedNetwork(station.url_resolved, excludedDomain)) {
      continue;
    }
    const key = station.stationuuid || `${station.name ?? ''}|${stream}`;
    const seen = kept.get(key);
    if (!seen || (station.clickcount ?? 0) > (seen.clickcount ?? 0)) kept.set(key, station);
  }
  return [...kept.values()]
    .sort((a, b) => (b.clickcount ?? 0) - (a.clickcount ?? 0))
    .slice(0, n);
}

export interface DirectorySearchOptions {
  fetch?: Fetch;
  /** Mirror base addresses, tried in order. */
  mirrors?: readonly string[];
  excludedDomain?: string;
  clock?: Clock;
}

export const DIRECTORY_UNREACHABLE = 'RadioBrowser unreachable';
/** A mirror that has not answered in full within this time is given up for the next one. */
export const MIRROR_TIME_LIMIT_MS = 8000;

/** One mirror's answer, read in full within the time limit (the request is aborted after it). */
async function askMirror(url: string, fetch: Fetch, clock: Clock): Promise<DirectoryStation[]> {
  const controller = new AbortController();
  let timer: TimerId | undefined;
  const timeUp = new Promise<never>((_, reject) => {
    timer = clock.setTimeout(() => {
      controller.abort();
      reject(new Error('RadioBrowser did not answer in time'));
    }, MIRROR_TIME_LIMIT_MS);
  });
  const answer = (async () => {
    const response = await fetch(url, { headers: { 'User-Agent': 'JiveLantern kiosk' }, signal: controller.signal });
    if (!response.ok) throw new Error(`RadioBrowser ${response.status}`);
    const body: unknown = await response.json();
    return Array.isArray(body) ? (body as DirectoryStation[]) : [];
  })();
  try {
    return await Promise.race([answer, timeUp]);
  } finally {
    clock.clearTimeout(timer);
  }
}

async function queryDirectory(params: URLSearchParams, mirrors: readonly string[], fetch: Fetch, clock: Clock) {
  let lastError: unknown;
  for (const mirror of mirrors) {
    try {
      return await askMirror(`${mirror}/json/stations/search?${params}`, fetch, clock);
    } catch (error) {
      lastError = error;
    }
  }
  throw lastError instanceof Error ? lastError : new Error(DIRECTORY_UNREACHABLE);
}

/** Searches the directory by name and by each tag variant of the text. */
export async function searchDirectory(
  text: string,
  n = 12,
  options: DirectorySearchOptions = {},
): Promise<Station[]> {
  return (await searchDirectoryEntries(text, n, options)).map(stationFromDirectory);
}

/** The same search, answering the directory's own entries (country, codec, … for display). */
export async function searchDirectoryEntries(
  text: string,
  n = 12,
  options: DirectorySearchOptions = {},
): Promise<DirectoryStation[]> {
  const query = text.trim();
  if (!query) return [];
  const fetch = options.fetch ?? pageFetch;
  const mirrors = options.mirrors ?? radioDirectoryBases();
  const common: [string, string][] = [
    ['limit', String(Math.min(50, Math.max(25, 2 * n)))],
    ['hidebroken', 'true'],
    ['order', 'clickcount'],
    ['reverse', 'true'],
  ];
  const queries = [
    new URLSearchParams([...common, ['name', query]]),
    ...tagVariants(query).map(
      (variant) => new URLSearchParams([...common, ['tagList', variant], ['tagExact', 'true']]),
    ),
  ];
  const clock = options.clock ?? systemClock;
  const results = await Promise.allSettled(queries.map((params) => queryDirectory(params, mirrors, fetch, clock)));
  const answered = results.flatMap((result) => (result.status === 'fulfilled' ? [result.value] : []));
  if (answered.length === 0) throw new Error(DIRECTORY_UNREACHABLE);
  return rankDirectoryStations(answered.flat(), n, options.excludedDomain);
}

// ---- favourite and custom stations ----

export const CUSTOM_GENRE = 'Custom';

type StationsKey = typeof STORAGE_KEYS.radioFavorites | typeof STORAGE_KEYS.radioCustom;

/** A stored station list; entries without a text id, name and address are dropped. */
function parseStations(text: string | null): Station[] {
  const value = parseJsonText(text);
  return (Array.isArray(value) ? value : []).flatMap((entry): Station[] =>
    isRecord(entry) &&
    typeof entry.id === 'string' &&
    typeof entry.name === 'string' &&
    typeof entry.url === 'string'
      ? [{ id: entry.id, name: entry.name, url: entry.url, genre: typeof entry.genre === 'string' ? entry.genre : CUSTOM_GENRE }]
      : [],
  );
}

/** The name of a custom station: as typed, else the address's host part, else "My Station". */
export function customStationName(name: string, url: string): string {
  const typed = name.trim();
  if (typed) return typed;
  const host = url.replace(/^https?:\/\//i, '').split('/')[0];
  return host || 'My Station';
}

export interface RadioStationsOptions {
  clock?: Pick<Clock, 'now'>;
  random?: () => number;
}

/** The operator's favourite and custom stations, kept in storage. */
export class RadioStations {
  private readonly listeners = new Set<() => void>();
  private readonly clock: Pick<Clock, 'now'>;
  private readonly random: () => number;
  /** The favourite stations; the same list until they change. */
  readonly favorites: () => Station[];
  /** The custom stations; the same list until they change. */
  readonly customStations: () => Station[];

  constructor(
    private readonly storage: KeyValueStorage,
    options: RadioStationsOptions = {},
  ) {
    this.clock = options.clock ?? systemClock;
    this.random = options.random ?? Math.random;
    this.favorites = cachedReader(storage, STORAGE_KEYS.radioFavorites, parseStations);
    this.customStations = cachedReader(storage, STORAGE_KEYS.radioCustom, parseStations);
  }

  isFavorite(id: string): boolean {
    return this.favorites().some((station) => station.id === id);
  }

  /** Removes the station when it is a favourite, else adds it at the end. */
  toggleFavorite(station: Pick<Station, 'id' | 'name' | 'url'> & { genre?: string }): Station[] {
    const list = this.favorites();
    const next = list.some((entry) => entry.id === station.id)
      ? list.filter((entry) => entry.id !== station.id)
      : [...list, { id: station.id, name: station.name, url: station.url, genre: station.genre ?? CUSTOM_GENRE }];
    return this.save(STORAGE_KEYS.radioFavorites, next);
  }

  removeFavorite(id: string): Station[] {
    return this.save(
      STORAGE_KEYS.radioFavorites,
      this.favorites().filter((station) => station.id !== id),
    );
  }

  addCustom(name: string, url: string): Station {
    const address = url.trim();
    const station: Station = {
      id: `custom-${this.clock.now().toString(36)}-${randomBase36(4, this.random)}`,
      name: customStationName(name, address),
      url: address,
      genre: CUSTOM_GENRE,
    };
    this.save(STORAGE_KEYS.radioCustom, [...this.customStations(), station]);
    return station;
  }

  removeCustom(id: string): Station[] {
    return this.save(
      STORAGE_KEYS.radioCustom,
      this.customStations().filter((station) => station.id !== id),
    );
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private save(key: StationsKey, list: Station[]): Station[] {
    writeJson(this.storage, key, list);
    for (const listener of [...this.listeners]) listener();
    return list;
  }
}
