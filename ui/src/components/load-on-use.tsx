// Screens that are not on the first screen (the main frame, settings, screensaver, radio) load
// on first use, in a chunk of their own, so the kiosk starts by parsing less. The chunk is served
// from the program itself, so nothing is shown while it loads; `preload` fetches it ahead of use.

import { lazy, Suspense, useState, type ComponentType } from 'react';

export type LoadedOnUse<P extends object> = ComponentType<P> & {
  /** Loads the component now, so that its first use draws it at once. */
  preload(): Promise<unknown>;
};

/** A component that loads the one `load` returns when it is first drawn (or preloaded). */
export function loadOnUse<P extends object>(load: () => Promise<ComponentType<P>>): LoadedOnUse<P> {
  let loaded: ComponentType<P> | undefined;
  let loading: Promise<ComponentType<P>> | undefined;
  const preload = () =>
    (loading ??= load().then((component) => {
      loaded = component;
      return component;
    }));
  const Lazy = lazy(async () => ({ default: await preload() }));
  function LoadOnUse(props: P) {
    // Chosen once per mount, so the tree under it never changes shape (and never remounts).
    const [Ready] = useState(() => loaded);
    if (Ready) return <Ready {...props} />;
    return (
      <Suspense fallback={null}>
        <Lazy {...props} />
      </Suspense>
    );
  }
  return Object.assign(LoadOnUse, { preload });
}
