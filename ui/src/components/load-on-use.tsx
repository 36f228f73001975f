// Screens that are not on the first screen (settings, screensaver, radio) load on first use, in a
// chunk of their own, so the kiosk starts by parsing less. The chunk is served from the program
// itself, so nothing is shown while it loads.

import { lazy, Suspense, type ComponentType } from 'react';

/** A component that loads the one `load` returns when it is first drawn. */
export function loadOnUse<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Loaded = lazy(async () => ({ default: await load() }));
  function LoadOnUse(props: P) {
    return (
      <Suspense fallback={null}>
        <Loaded {...props} />
      </Suspense>
    );
  }
  return LoadOnUse;
}
