// The kiosk's one album note look-up, shared by every screen that shows notes so that they share
// its cache reads, its requests under way and the metadata service's pacing.

import type { Services } from '../../app/services';
import { pageFetch } from '../../engine/types';
import { AlbumNoteLookup } from './album-note';
import { PUBLIC_NOTE_SERVICES } from './note-services';

const lookups = new WeakMap<Services, AlbumNoteLookup>();

export function albumNoteLookup(services: Services): AlbumNoteLookup {
  let lookup = lookups.get(services);
  if (!lookup) {
    lookup = new AlbumNoteLookup({
      fetch: pageFetch,
      storage: services.storage,
      clock: services.clock,
      services: PUBLIC_NOTE_SERVICES,
    });
    lookups.set(services, lookup);
  }
  return lookup;
}
