// Bringing connected music clients into use: the player, the favourites and the cross-origin
// setting of the audio element; and, at start, the server record that an earlier version stored
// with its password, or the music folder of a kiosk that stopped unexpectedly.

import type { Connected } from '../engine/sources/connect';
import { connectSources, probeCrossOrigin } from '../engine/sources/connect';
import { readSourceChoice } from '../engine/sources/local';
import { STORAGE_KEYS, readRecord, writeJson } from '../engine/storage';
import type { Fetch } from '../engine/types';
import type { Services } from './services';

/** Hands the clients to the engine; the audio cross-origin mode follows once the probe answers. */
export async function applyConnection(services: Services, connected: Connected, fetch: Fetch): Promise<void> {
  services.player.setClient(connected.client);
  services.player.setLocalClient(connected.local ?? null);
  void services.favorites.setClient(connected.client);
  services.player.setAudioCors(await probeCrossOrigin(connected.addresses, fetch));
}

/**
 * When the remembered server record still holds a password, connects with it and rewrites the
 * record without it (whether or not the server answered). Resolves to the connection, or
 * undefined when there is no such record or connecting failed.
 */
export async function connectStoredServer(services: Services): Promise<Connected | undefined> {
  const record = readRecord(services.storage, STORAGE_KEYS.serverConfig);
  if (!record || typeof record.url !== 'string' || typeof record.password !== 'string' || !record.password) {
    return undefined;
  }
  const username = typeof record.username === 'string' ? record.username : '';
  const password = record.password;
  writeJson(services.storage, STORAGE_KEYS.serverConfig, { url: record.url, username });
  const choice = readSourceChoice(services.storage);
  const both = choice.source === 'both' && !!choice.path;
  try {
    return await connectSources(
      { source: both ? 'both' : 'navidrome', url: record.url, username, password, path: both ? choice.path! : '', remember: true },
      {
        storage: services.storage,
        local: services.local,
        registerGuestServer: (url, user, pass) => void services.guestQueue.registerNavidrome(url, user, pass),
      },
    );
  } catch {
    return undefined;
  }
}

/**
 * Connects the music folder chosen at setup, as "Start Listening" would, when it is the only
 * source: a server needs its password typed again. Resolves to the connection, or undefined when
 * no folder alone was chosen or it cannot be used now.
 */
export async function connectSavedFolder(services: Services): Promise<Connected | undefined> {
  const { source, path } = readSourceChoice(services.storage);
  if (source !== 'local' || !path) return undefined;
  try {
    return await connectSources(
      { source, url: '', username: '', password: '', path, remember: false },
      { storage: services.storage, local: services.local, clock: services.clock },
    );
  } catch {
    return undefined;
  }
}
