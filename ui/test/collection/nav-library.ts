// A merged library client over a fake music server, for the collection screens' tests.

import { LibraryClient } from '../../src/engine/sources/library';
import { SubsonicClient } from '../../src/engine/sources/subsonic';
import { FakeNet, seededRandom } from '../support/fake-net';

export const NAV = 'http://nav.test';

export function navLibrary(methods: Record<string, (query: URLSearchParams) => unknown>) {
  const net = new FakeNet().subsonic(NAV, methods);
  const options = { fetch: net.fetch, random: seededRandom(5), queueBase: () => '' };
  const client = new LibraryClient(new SubsonicClient({ url: NAV, username: 'u', password: 'p' }, options), options);
  return { net, client };
}
