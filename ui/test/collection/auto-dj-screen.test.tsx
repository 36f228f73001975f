import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createServices } from '../../src/app/services';
import { AutoDjScreen } from '../../src/screens/collection/auto-dj-screen';
import { FakeNet, MemoryStorage, SubsonicFailure } from '../support/fake-net';
import { NAV, renderInFrame, serverClient } from '../support/frame';

afterEach(cleanup);

const starred = {
  song: [
    { id: 's2', title: 'Second', artist: 'Miles', artistId: 'ar1', album: 'Blue', albumId: 'al1', track: 2, duration: 125 },
    { id: 's1', title: 'First', artist: 'Miles', artistId: 'ar1', album: 'Blue', albumId: 'al1', track: 1, duration: 61 },
  ],
  album: [
    { id: 'al1', name: 'Blue', artist: 'Miles', artistId: 'ar1', coverArt: 'al1' },
    { id: 'al2', name: 'Quiet', artist: 'Miles', artistId: 'ar1' },
  ],
  artist: [{ id: 'ar1', name: 'Miles' }],
};

function setup(answer: () => unknown = () => ({ starred2: starred })) {
  const net = new FakeNet().subsonic(NAV, { getStarred2: answer, star: () => ({}), unstar: () => ({}) });
  const client = serverClient(net);
  const services = createServices({ storage: new MemoryStorage() });
  services.favorites.setClient(client);
  const frame = renderInFrame(<AutoDjScreen />, { services, connection: { client }, navigation: { view: 'favorites' } });
  return {
    net,
    services,
    rerender: (view: 'favorites' | 'home', libraryRefresh = 0) => frame.rerender(<AutoDjScreen />, { view, libraryRefresh }),
  };
}

describe('Auto DJ screen', () => {
  it('shows the tree collapsed, opens artist and album, plays and stars songs', async () => {
    const { services, net } = setup();
    expect(screen.getByText('Loading Auto DJ…')).toBeTruthy();
    expect(await screen.findByText('1 artist · 2 picks')).toBeTruthy();
    expect(screen.queryByText('Blue')).toBeNull();

    fireEvent.click(screen.getByText('Miles'));
    expect(screen.getByText('2 albums')).toBeTruthy();
    expect(screen.getByText('0 songs')).toBeTruthy();
    fireEvent.click(screen.getByText('Blue'));
    const titles = [...document.querySelectorAll('.coll-song-title')].map((node) => node.textContent);
    expect(titles).toEqual(['First', 'Second']);
    expect(screen.getByText('2:05')).toBeTruthy();

    fireEvent.click(screen.getByText('Second'));
    expect(services.player.getState().queue.map((song) => song.id)).toEqual(['s2']);
    await waitFor(() => expect(document.querySelector('.coll-current')?.textContent).toContain('Second'));

    await waitFor(() => expect(services.favorites.getState().favoriteIds.has('s1')).toBe(true));
    fireEvent.click(screen.getAllByLabelText('Unstar song')[0]);
    await waitFor(() => expect(net.callsTo('unstar')).toHaveLength(1));
    expect(net.callsTo('unstar')[0].url.searchParams.get('id')).toBe('s1');
    expect(screen.getAllByLabelText('Star song')).toHaveLength(1);
  });

  it('reloads each time the tab becomes current and on library refresh', async () => {
    const { net, rerender } = setup();
    await screen.findByText('1 artist · 2 picks');
    const loads = () => net.callsTo('getStarred2').length;
    const before = loads();
    rerender('home');
    rerender('favorites');
    await waitFor(() => expect(loads()).toBe(before + 1));
    rerender('favorites', 1);
    await waitFor(() => expect(loads()).toBe(before + 2));
  });

  it('shows the empty text when nothing is starred or the request fails', async () => {
    setup(() => {
      throw new SubsonicFailure(0, 'down');
    });
    expect(await screen.findByText('No Auto DJ picks yet. Add some artists, albums, or songs.')).toBeTruthy();
    expect(screen.getByText('0 artists · 0 picks')).toBeTruthy();
  });
});
