// Thin React adapters over the engine's stores: screens re-render when the part of a store they
// read changes, and the guest link runs while clients are connected.

import { useCallback, useEffect, useRef, useSyncExternalStore } from 'react';
import type { ReadableStore } from './state-store';
import type { Preferences } from './types';

/** The whole state of an engine store (player, credits, favourites, …). */
export function useStore<T>(store: ReadableStore<T>): T {
  return useStoreSelector(store, identity<T>);
}

/**
 * One value derived from a store; the component re-renders only when it changes. The selector
 * must return a value that stays identical while its inputs do (a field, a number, a flag).
 */
export function useStoreSelector<T, U>(store: ReadableStore<T>, selector: (state: T) => U): U {
  const latest = useRef(selector);
  latest.current = selector;
  // Stores may implement these as methods: call them on the store.
  const subscribe = useCallback((listener: () => void) => store.subscribe(listener), [store]);
  const getSnapshot = useCallback(() => latest.current(store.getState()), [store]);
  return useSyncExternalStore(subscribe, getSnapshot);
}

function identity<T>(value: T): T {
  return value;
}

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
