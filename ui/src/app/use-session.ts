// The connected music clients and what follows a connection: the engine gets the clients, the
// stored music folder is rescanned (the browse screens reload when it finishes), and the
// first-scan screen is shown until the local library is ready or the wait runs out. After an
// unexpected stop the saved music folder connects by itself, and the session saved before the
// stop resumes once the sources are ready.

import { useCallback, useEffect, useState } from 'react';
import type { Connected } from '../engine/sources/connect';
import { RESCAN_GIVE_UP_MS, startRescan } from '../engine/sources/local';
import { pageFetch, type Fetch } from '../engine/types';
import type { Connection } from '../hooks/context';
import type { Services } from './services';
import { applyConnection, connectSavedFolder, connectStoredServer } from './session';

export interface Session {
  connection: Connection;
  /** The local folder is the only source and its first scan has not finished. */
  firstScan: boolean;
  libraryRefresh: number;
  onConnected(connected: Connected): void;
  onFirstScanComplete(): void;
}

export function useSession(services: Services, fetch: Fetch = pageFetch): Session {
  const [connection, setConnection] = useState<Connection>({ client: null, localClient: null });
  const [firstScan, setFirstScan] = useState(false);
  const [libraryRefresh, setLibraryRefresh] = useState(0);

  const onConnected = useCallback(
    (connected: Connected) => {
      setFirstScan(connected.firstScan && connected.local !== undefined);
      setConnection({ client: connected.client, localClient: connected.local ?? null });
      void applyConnection(services, connected, fetch);
    },
    [services, fetch],
  );

  const { client, localClient } = connection;
  // The browse screens reload once the local ids are fresh (or could not be refreshed).
  const libraryReady = useCallback(() => {
    setFirstScan(false);
    void Promise.resolve(client?.refreshLocalIds())
      .catch(() => undefined)
      .then(() => setLibraryRefresh((count) => count + 1));
  }, [client]);

  // The record loses its password on the first read, so this runs to its end even when the
  // effect is cleaned up meanwhile.
  useEffect(() => {
    void connectStoredServer(services).then((connected) => {
      if (connected) onConnected(connected);
    });
  }, [services, onConnected]);

  // Nobody may be at the screen to tap "Start Listening" after a crash or a power cut.
  useEffect(() => {
    void services.recovery
      .start()
      .then((waiting) => (waiting ? connectSavedFolder(services) : undefined))
      .then((connected) => {
        if (connected) onConnected(connected);
      });
  }, [services, onConnected]);

  // Local songs stream once the folder's scan is over.
  const sourcesReady = (client !== null || localClient !== null) && !firstScan;
  useEffect(() => {
    if (sourcesReady) services.recovery.sourcesReady();
  }, [services, sourcesReady]);

  useEffect(() => {
    if (!localClient) return undefined;
    const stopRescan = startRescan(localClient, services.storage, { onScanning: () => {}, onFinished: libraryReady }, services.clock);
    const giveUp = services.clock.setTimeout(() => setFirstScan(false), RESCAN_GIVE_UP_MS);
    return () => {
      stopRescan();
      services.clock.clearTimeout(giveUp);
    };
  }, [localClient, services, libraryReady]);

  return { connection, firstScan, libraryRefresh, onConnected, onFirstScanComplete: libraryReady };
}
