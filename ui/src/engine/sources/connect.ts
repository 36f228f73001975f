// Connecting at setup: checks the form, reaches the chosen sources, starts the scan of the music
// folder (so that a refused or missing folder is reported while the form is still shown) and
// builds the merged client. Also the remembered server record and the cross-origin probe.

import { systemClock, type Clock } from '../clock';
import { parsePreferences } from '../preferences';
import { STORAGE_KEYS, readRecord, readText, removeKey, writeJson, type KeyValueStorage } from '../storage';
import type { Fetch } from '../types';
import { LibraryClient, type LibraryClientOptions } from './library';
import { ScanRefusal, type LocalLibraryClient } from './local';
import { expandHome, folderProblem } from './music-folder';
import { SubsonicClient, normaliseServerUrl, stripTrailingSlashes } from './subsonic';

export type SourceChoiceKind = 'navidrome' | 'local' | 'both';

/** The setup form's values. */
export interface ConnectForm {
  source: SourceChoiceKind;
  url: string;
  username: string;
  password: string;
  path: string;
  /** "Remember this server on this device". */
  remember: boolean;
}

export interface ConnectDeps {
  storage: KeyValueStorage;
  /** The kiosk's local client (its base address is resolved here when the local source is chosen). */
  local: LocalLibraryClient;
  /** Hands the server credentials to the guest queue server. */
  registerGuestServer?: (url: string, username: string, password: string) => void;
  clientOptions?: LibraryClientOptions;
  /** Waits between looks at a starting scan. */
  clock?: Clock;
}

export interface Connected {
  client: LibraryClient;
  /** Set when the local source is chosen. */
  local?: LocalLibraryClient;
  /** The local source alone: the first-scan screen comes next. */
  firstScan: boolean;
  /** The source addresses for the cross-origin probe. */
  addresses: string[];
}

/** A failure to connect; `field` names the form field it is about, when it is about one. */
export class ConnectError extends Error {
  constructor(
    message: string,
    readonly field?: 'path',
    options?: ErrorOptions,
  ) {
    super(message, options);
  }
}

/** The remembered server (address and user name; never a password). */
export interface ServerRecord {
  url: string;
  username: string;
}

export function readServerRecord(storage: KeyValueStorage): ServerRecord | undefined {
  const record = readRecord(storage, STORAGE_KEYS.serverConfig);
  if (!record || typeof record.url !== 'string') return undefined;
  return { url: record.url, username: typeof record.username === 'string' ? record.username : '' };
}

export const CONNECT_MESSAGES = {
  serverFields: 'Enter the server address, username and password.',
  localPath: 'Enter your music folder path to use the Local Library.',
  localNotResponding:
    'Local Library server is not responding. This build must run inside the JiveLantern desktop app.',
  fallback: 'Could not connect. Check the address and credentials.',
} as const;

/** How long a starting scan is watched for an early failure (a folder that does not exist). */
export const FOLDER_CHECK_MS = 1000;
const FOLDER_CHECK_STEP_MS = 100;

function sleep(clock: Clock, ms: number): Promise<void> {
  return new Promise((resolve) => clock.setTimeout(resolve, ms));
}

/**
 * Starts the scan of the folder and watches it briefly: the server's refusal, or a scan that
 * fails at once, becomes a ConnectError about the folder field.
 */
async function startFolderScan(local: LocalLibraryClient, path: string, clock: Clock): Promise<void> {
  try {
    await local.scan(path);
  } catch (error) {
    if (error instanceof ScanRefusal) throw new ConnectError(folderProblem(error.message, path), 'path');
    throw new ConnectError(CONNECT_MESSAGES.localNotResponding, undefined, { cause: error });
  }
  for (let waited = 0; waited <= FOLDER_CHECK_MS; waited += FOLDER_CHECK_STEP_MS) {
    const status = await local.getLibraryStatus().catch(() => undefined);
    // Another folder's scan, or no answer: the first-scan screen reports what follows.
    if (!status || status.root !== path) return;
    if (status.error) throw new ConnectError(folderProblem(String(status.error), path), 'path');
    if (!status.scanning) return;
    await sleep(clock, FOLDER_CHECK_STEP_MS);
  }
}

async function connectServer(form: ConnectForm, deps: ConnectDeps): Promise<SubsonicClient> {
  const url = normaliseServerUrl(form.url);
  const username = form.username.trim();
  const nav = new SubsonicClient({ url, username, password: form.password }, deps.clientOptions);
  try {
    await nav.ping();
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : CONNECT_MESSAGES.fallback;
    throw new ConnectError(message, undefined, { cause: error });
  }
  if (form.remember) writeJson(deps.storage, STORAGE_KEYS.serverConfig, { url, username });
  else removeKey(deps.storage, STORAGE_KEYS.serverConfig);
  const prefs = parsePreferences(readText(deps.storage, STORAGE_KEYS.features));
  if (prefs.phoneQueue) deps.registerGuestServer?.(url, username, form.password);
  return nav;
}

async function connectLocal(form: ConnectForm, deps: ConnectDeps): Promise<string> {
  if (!(await deps.local.ping())) throw new ConnectError(CONNECT_MESSAGES.localNotResponding);
  const path = expandHome(form.path, await deps.local.homeFolder());
  await startFolderScan(deps.local, path, deps.clock ?? systemClock);
  writeJson(deps.storage, STORAGE_KEYS.sourceChoice, { source: form.source, path });
  return path;
}

/**
 * Checks the form, connects the chosen sources and builds the merged client. Fails with a
 * ConnectError carrying the message the setup screen shows.
 */
export async function connectSources(form: ConnectForm, deps: ConnectDeps): Promise<Connected> {
  const useServer = form.source === 'navidrome' || form.source === 'both';
  const useLocal = form.source === 'local' || form.source === 'both';
  if (useServer && (!form.url.trim() || !form.username.trim() || !form.password)) {
    throw new ConnectError(CONNECT_MESSAGES.serverFields);
  }
  if (useLocal && !form.path.trim()) throw new ConnectError(CONNECT_MESSAGES.localPath, 'path');

  const nav = useServer ? await connectServer(form, deps) : undefined;
  if (!nav) removeKey(deps.storage, STORAGE_KEYS.serverConfig);
  if (useLocal) await connectLocal(form, deps);

  const client = new LibraryClient(nav, deps.clientOptions);
  const addresses = nav ? [nav.config.url] : [];
  if (useLocal) {
    const base = await deps.local.getBase();
    addresses.push(base);
    await client.attachLocal(base).catch(() => undefined);
  }
  return { client, local: useLocal ? deps.local : undefined, firstScan: !nav, addresses };
}

/**
 * Requests "/rest/ping" of every source address as a cross-origin request: true when all of them
 * answer (audio may then be fetched with cross-origin access), false when any fails.
 */
export async function probeCrossOrigin(addresses: readonly string[], fetch: Fetch): Promise<boolean> {
  const probes = addresses.map((address) => {
    const root = stripTrailingSlashes(address).replace(/\/rest$/i, '');
    return fetch(`${root}/rest/ping`, { mode: 'cors' });
  });
  const results = await Promise.allSettled(probes);
  return results.every((result) => result.status === 'fulfilled');
}
