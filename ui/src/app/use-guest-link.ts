// The guest link's life in the frame: it runs while music clients are connected.

import { useEffect, useRef } from 'react';
import type { Preferences } from '../engine/types';

export interface GuestLinkBinding {
  /** The connected clients (null when not connected); the link restarts when either changes. */
  client: unknown;
  localClient: unknown;
  prefs: { read(): Preferences };
  /** Starts a link loop (with a fresh guest queue client) and returns its stop function. */
  start: () => () => void;
}

/**
 * Runs the guest link while at least one client is connected, when phone queueing was on at the
 * moment the clients changed. Turning the preference on later takes effect at the next change.
 */
export function useGuestLink({ client, localClient, prefs, start }: GuestLinkBinding): void {
  const latest = useRef({ prefs, start });
  latest.current = { prefs, start };
  useEffect(() => {
    if ((!client && !localClient) || latest.current.prefs.read().phoneQueue !== true) return undefined;
    return latest.current.start();
  }, [client, localClient]);
}
