// The React adapter over the engine's stores (anything with getState and subscribe): a component
// re-renders when the part of a store it reads changes.

import { useCallback, useRef, useSyncExternalStore } from 'react';
import type { ReadableStore } from '../engine/state-store';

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
