import { afterEach, describe, expect, it, vi } from 'vitest';
import { coverStep, coverUrl } from '../src/components/cover';
import { LocalLibraryClient } from '../src/engine/sources/local';

describe('cover sizes', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    [80, 1, 128],
    [128, 1, 128],
    [129, 1, 256],
    [200, 1, 256],
    [200, 2, 512],
    [300, 1, 512],
    [150, 1.5, 256],
    [800, 1, 1024],
    [900, 2, 1024],
    [100, 0, 128], // an unknown ratio counts as 1
  ])('%d CSS px at ratio %d asks for %d', (shown, ratio, step) => {
    expect(coverStep(shown, ratio)).toBe(step);
  });

  it('asks the local server for the step of the shown size on this screen', () => {
    vi.stubGlobal('devicePixelRatio', 2);
    const localClient = new LocalLibraryClient({ pageBase: () => '' });
    localClient.setBase('http://127.0.0.1:4000');
    const connection = { client: null, localClient };
    expect(coverUrl(connection, 'al 1', 120, 'local')).toBe('http://127.0.0.1:4000/art?id=al+1&size=256');
    expect(coverUrl(connection, undefined, 120, 'local')).toBeUndefined();
  });
});
