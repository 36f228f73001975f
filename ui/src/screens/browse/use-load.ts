// Loads a screen's data when its inputs change; a result that arrives after the inputs changed
// again (or after the screen went away) is dropped.

import { useEffect, useState } from 'react';

export interface Loaded<T> {
  data: T | undefined;
  loading: boolean;
}

/** `load` runs whenever one of `inputs` changes; null loads nothing. */
export function useLoad<T>(load: (() => Promise<T>) | null, inputs: readonly unknown[]): Loaded<T> {
  const [state, setState] = useState<Loaded<T>>({ data: undefined, loading: load !== null });
  useEffect(() => {
    if (!load) {
      setState({ data: undefined, loading: false });
      return undefined;
    }
    let wanted = true;
    setState((previous) => ({ ...previous, loading: true }));
    load().then(
      (data) => wanted && setState({ data, loading: false }),
      () => wanted && setState({ data: undefined, loading: false }),
    );
    return () => {
      wanted = false;
    };
    // The inputs are the load's identity; the function itself is rebuilt on every render.
  }, inputs);
  return state;
}
