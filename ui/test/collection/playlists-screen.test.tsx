import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createServices } from '../../src/app/services';
import type { Song } from '../../src/engine/types';
import { formatDuration } from '../../src/screens/collection/collection-text';
import { PlaylistsScreen } from '../../src/screens/collection/playlists-screen';
import { FakeNet, MemoryStorage, SubsonicFailure } from '../support/fake-net';
import { NAV, renderInFrame, serverClient } from '../support/frame';

afterEach(cleanup);

const song = (id: string, duration?: number): Song => ({ id, title: `Song ${id}`, artist: 'A', album: 'B', duration });

async function setup(options: { serverDown?: boolean; view?: 'playlists' | 'home' } = {}) {
  const services = createServices({ storage: new MemoryStorage() });
  await services.playlists.save(undefined, 'Older', [song('o1', 60)]);
  await services.playlists.save(undefined, 'Newer', [song('n1', 3599), song('n2', 2), song('n3')]);
  await services.playlists.save(undefined, 'Nothing Here', []);
  let serverPlaylists = [{ id: 'srv1', name: 'From Server', songCount: 1, duration: 42 }];
  const net = new FakeNet().subsonic(NAV, {
    getPlaylists: () => {
      if (options.serverDown) throw new SubsonicFailure(0, 'down');
      return { playlists: { playlist: serverPlaylists } };
    },
    getPlaylist: () => {
      throw new SubsonicFailure(70, 'Playlist not found');
    },
    deletePlaylist: (query) => {
      serverPlaylists = serverPlaylists.filter((playlist) => playlist.id !== query.get('id'));
      return {};
    },
  });
  const frame = renderInFrame(<PlaylistsScreen />, {
    services,
    connection: { client: serverClient(net) },
    navigation: { view: options.view ?? 'playlists' },
  });
  return { ...frame, net };
}

const rows = () => screen.getAllByRole('listitem');
const names = () => rows().map((row) => row.querySelector('.coll-name')?.textContent);

describe('playlists screen', () => {
  it('lists the newest device playlist first and the server playlists last, with counts and badges', async () => {
    await setup();
    expect(screen.getByText('Loading playlists…')).toBeTruthy();
    await waitFor(() => expect(names()).toEqual(['Nothing Here', 'Newer', 'Older', 'From Server']));
    expect(rows()[1].textContent).toContain('3 songs · 1:00:01');
    expect(rows()[2].textContent).toContain('1 song · 1:00');
    expect(within(rows()[3]).getByText('Server')).toBeTruthy();
    expect(within(rows()[0]).getByText('Device')).toBeTruthy();
  });

  it('lists only the device playlists when the server fails, and nothing while the tab is not current', async () => {
    await setup({ serverDown: true });
    await waitFor(() => expect(names()).toEqual(['Nothing Here', 'Newer', 'Older']));
    cleanup();
    const hidden = await setup({ view: 'home' });
    await act(async () => {});
    expect(hidden.net.callsTo('getPlaylists')).toHaveLength(0);
  });

  it('loads a playlist into the queue and starts at its first song', async () => {
    const { services } = await setup();
    await waitFor(() => expect(names()).toContain('Newer'));
    fireEvent.click(within(rows()[1]).getByText('Newer'));
    await waitFor(() => expect(services.player.getState().queue.map((s) => s.id)).toEqual(['n1', 'n2', 'n3']));
    expect(services.player.getState().currentIndex).toBe(0);
  });

  it('reports an empty playlist and a failing load in the error box, leaving the queue alone', async () => {
    const { services } = await setup();
    await waitFor(() => expect(names()).toContain('Nothing Here'));
    fireEvent.click(within(rows()[0]).getByText('Nothing Here'));
    expect((await screen.findByRole('alert')).textContent).toBe('"Nothing Here" is empty.');
    fireEvent.click(within(rows()[3]).getByText('From Server'));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Playlist not found'));
    expect(services.player.getState().queue).toEqual([]);
  });

  it('asks before deleting; the question moves with the last trash tap', async () => {
    const { services, net } = await setup();
    await waitFor(() => expect(names()).toHaveLength(4));
    fireEvent.click(within(rows()[2]).getByLabelText('Delete playlist'));
    fireEvent.click(within(rows()[3]).getByLabelText('Delete playlist'));
    expect(within(rows()[2]).queryByText('Delete?')).toBeNull();
    fireEvent.click(within(rows()[3]).getByText('Delete?'));
    await waitFor(() => expect(names()).toEqual(['Nothing Here', 'Newer', 'Older']));
    expect(net.callsTo('deletePlaylist')[0].url.searchParams.get('id')).toBe('srv1');

    fireEvent.click(within(rows()[2]).getByLabelText('Delete playlist'));
    fireEvent.click(within(rows()[2]).getByText('Delete?'));
    await waitFor(() => expect(names()).toEqual(['Nothing Here', 'Newer']));
    expect(services.playlists.devicePlaylists().map((p) => p.name)).toEqual(['Nothing Here', 'Newer']);
  });
});

describe('durations', () => {
  it.each([
    [0, '0:00'],
    [59.9, '0:59'],
    [61, '1:01'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [36061, '10:01:01'],
    [-5, '0:00'],
    [Number.NaN, '0:00'],
    [undefined, '0:00'],
  ])('%s seconds show as %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});
