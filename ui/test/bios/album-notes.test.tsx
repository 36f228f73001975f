import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createServices } from '../../src/app/services';
import { AlbumNotes } from '../../src/screens/bios/album-notes';
import { FakeNet, MemoryStorage } from '../support/fake-net';
import { inFrame } from './frame';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const ALBUM = { id: 'b1', name: 'Blue Hours', artist: 'Ana Bell' };

function renderNotes(artistBios: boolean) {
  const net = new FakeNet()
    .route('https://musicbrainz.org/ws/2/release/', () => ({ releases: [] }))
    .route('https://en.wikipedia.org/w/api.php', (url) =>
      url.searchParams.has('list')
        ? { query: { search: [{ title: 'Blue Hours' }] } }
        : { query: { pages: { '7': { extract: 'Blue Hours is an album.' } } } },
    );
  vi.stubGlobal('fetch', net.fetch);
  const services = createServices({ storage: new MemoryStorage() });
  services.prefs.write({ ...services.prefs.read(), artistBios });
  return { net, ...inFrame(<AlbumNotes album={ALBUM} />, { services }) };
}

describe('album notes card', () => {
  it('shows the album’s note once found', async () => {
    renderNotes(true);
    expect(await screen.findByText('Blue Hours is an album.')).toBeTruthy();
  });

  it('looks nothing up while encyclopaedia texts are off', async () => {
    const { net, container } = renderNotes(false);
    await act(async () => {});
    expect(container.innerHTML).toBe('');
    expect(net.calls).toHaveLength(0);
  });
});
