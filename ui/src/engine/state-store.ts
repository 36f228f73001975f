// A minimal observable state holder: engine modules keep their state in one, and screens read it
// through useSyncExternalStore. Each change replaces the state object, so a snapshot never changes
// under a reader, and a patch that changes nothing notifies nobody.

export type Listener = () => void;

export interface ReadableStore<T> {
  getState(): T;
  subscribe(listener: Listener): () => void;
}

export interface StateStore<T> extends ReadableStore<T> {
  setState(patch: Partial<T>): void;
}

export function createStateStore<T extends object>(initial: T): StateStore<T> {
  let state = initial;
  const listeners = new Set<Listener>();
  return {
    getState: () => state,
    setState(patch) {
      const changed = (Object.keys(patch) as (keyof T)[]).some((key) => !Object.is(state[key], patch[key]));
      if (!changed) return;
      state = { ...state, ...patch };
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
