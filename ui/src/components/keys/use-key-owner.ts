// A component's claim on the physical keyboard: taken while mounted and enabled, given back on
// unmount. The latest handlers are called, so they may close over the current render.

import { useEffect, useRef } from 'react';
import { pageKeys, type KeyLayer, type KeyOwner } from './key-owners';

export function useKeyOwner(owner: KeyOwner, options: { enabled?: boolean; layer?: KeyLayer } = {}): void {
  const { enabled = true, layer = 'page' } = options;
  const latest = useRef(owner);
  latest.current = owner;
  useEffect(() => {
    if (!enabled) return undefined;
    return pageKeys.take(
      {
        onKey: (event) => latest.current.onKey(event),
        onPaste: (event) => latest.current.onPaste?.(event),
      },
      layer,
    );
  }, [enabled, layer]);
}
