// The interface's persistent key-value storage: every key it keeps in one table, reads that
// tolerate a missing key, corrupt JSON or a storage that throws, and writes that swallow errors.

/** Every key the kiosk keeps in persistent storage. */
export const STORAGE_KEYS = {
  features: 'jl:features',
  playerPrefs: 'jl:prefs',
  playHistory: 'jl:playHistory',
  credits: 'jl:credits',
  sourceChoice: 'jl:local',
  serverConfig: 'jl2.server.config',
  localBase: 'jl:local.base',
  queueBase: 'jl:queue.base',
  queueUrls: 'jl:queue.urls',
  playlists: 'jl:playlists',
  radioFavorites: 'jl:radio.favorites',
  radioCustom: 'jl:radio.custom',
  albumSnippet: 'jl:albumSnippet',
  warmupArtDone: 'jl:warmup.art.done',
  warmupArtDismissed: 'jl:warmup.art.dismissed',
  eulaAccepted: 'jl:eula.accepted',
  debugIdleMs: 'jl:debug.idleMs',
  debugUpdate: 'jl:debug.update',
  debugUpdateSeen: 'jl:debug.update.seen',
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];

/** The part of the Web Storage interface the engine uses. */
export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

/**
 * The page's localStorage, looked up on every call: merely touching `localStorage` throws in
 * some browser configurations, and the helpers below absorb that like any other failure.
 */
export const browserStorage: KeyValueStorage = {
  getItem: (key) => globalThis.localStorage.getItem(key),
  setItem: (key, value) => globalThis.localStorage.setItem(key, value),
  removeItem: (key) => globalThis.localStorage.removeItem(key),
};

/** The stored text, or null when the key is missing or the storage fails. */
export function readText(storage: KeyValueStorage, key: StorageKey): string | null {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

/** The parsed JSON value, or undefined when missing, unreadable or not JSON. */
export function readJson(storage: KeyValueStorage, key: StorageKey): unknown {
  return parseJsonText(readText(storage, key));
}

/** A stored JSON list, or an empty list when the value is anything else. */
export function readList(storage: KeyValueStorage, key: StorageKey): unknown[] {
  const value = readJson(storage, key);
  return Array.isArray(value) ? value : [];
}

/** A stored JSON object (not a list), or undefined. */
export function readRecord(storage: KeyValueStorage, key: StorageKey): Record<string, unknown> | undefined {
  const value = readJson(storage, key);
  return isRecord(value) ? value : undefined;
}

/** Stores a text; false when storage refused it (full or unavailable). */
export function writeText(storage: KeyValueStorage, key: StorageKey, value: string): boolean {
  try {
    storage.setItem(key, value);
    return true;
  } catch {
    // The caller keeps working from memory, and may tell the user.
    return false;
  }
}

export function writeJson(storage: KeyValueStorage, key: StorageKey, value: unknown): boolean {
  return writeText(storage, key, JSON.stringify(value));
}

export function removeKey(storage: KeyValueStorage, key: StorageKey): void {
  try {
    storage.removeItem(key);
  } catch {
    // Nothing to do: the old value stays.
  }
}

/** A flag stored as "1" or "0": true for "1", false for any other text, the default when missing. */
export function readFlag(storage: KeyValueStorage, key: StorageKey, fallback: boolean): boolean {
  const text = readText(storage, key);
  return text === null ? fallback : text === '1';
}

export function writeFlag(storage: KeyValueStorage, key: StorageKey, value: boolean): void {
  writeText(storage, key, value ? '1' : '0');
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * A reader of one key that parses the stored text again only when it changed, so repeated reads
 * give the same object (what `useSyncExternalStore` needs from a snapshot).
 */
export function cachedReader<T>(
  storage: KeyValueStorage,
  key: StorageKey,
  parse: (text: string | null) => T,
): () => T {
  let cache: { text: string | null; value: T } | undefined;
  return () => {
    const text = readText(storage, key);
    if (cache?.text !== text) cache = { text, value: parse(text) };
    return cache.value;
  };
}

/** The JSON value of a stored text, or undefined when it is missing or not JSON. */
export function parseJsonText(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}
