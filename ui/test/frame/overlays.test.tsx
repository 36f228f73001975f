import { act, cleanup, fireEvent, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { useCurrentLyrics } from '../../src/app/use-lyrics';
import { createStateStore } from '../../src/engine/state-store';
import { LibraryClient } from '../../src/engine/sources/library';
import { LocalLibraryClient } from '../../src/engine/sources/local';
import { SubsonicClient } from '../../src/engine/sources/subsonic';
import type { Song } from '../../src/engine/types';
import { UpdateNotice } from '../../src/screens/frame/update-notice';
import { useUpdateStatus } from '../../src/screens/frame/update-status';
import { FakeNet } from '../support/fake-net';
import { renderInFrame } from '../support/frame';
import { fakeBridge, type Answers } from './fake-bridge';

afterEach(cleanup);

const STATUS = {
  updateAvailable: true,
  currentVersion: '3.0.130',
  latestVersion: '3.1.0',
  changelog: ['Faster scans', 'A new visualizer'],
  suppressed: false,
  downloadUrl: 'https://example.invalid/download',
  checkError: null,
};

function renderNotice(answers: Answers) {
  const { bridge, calls } = fakeBridge(answers);
  function Notice() {
    return <UpdateNotice update={useUpdateStatus(bridge)} />;
  }
  renderInFrame(<Notice />, { bridge });
  return calls;
}

describe('update notice', () => {
  it('tells of the new version, lists what is new and opens the download page', async () => {
    const calls = renderNotice({ get_update_status: () => STATUS });
    await screen.findByText('Update available');
    screen.getByText('New version 3.1.0');
    screen.getByText("You're on 3.0.130. No rush, keep your version if you like it.");
    expect(screen.queryByText('Faster scans')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: "What's new" }));
    screen.getByText('A new visualizer');
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    await waitFor(() => expect(calls).toContainEqual(['plugin:opener|open_url', { url: STATUS.downloadUrl }]));
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(screen.queryByText('Update available')).toBeNull();
  });

  it('"Don\'t remind me" dismisses the shown version and asks for the status again', async () => {
    let suppressed = false;
    const calls = renderNotice({
      get_update_status: () => ({ ...STATUS, latestVersion: '', suppressed }),
      dismiss_update: () => {
        suppressed = true;
        return null;
      },
    });
    await screen.findByText('New version 3.0.130');
    fireEvent.click(screen.getByRole('button', { name: "Don't remind me" }));
    await waitFor(() => expect(calls.filter(([command]) => command === 'get_update_status')).toHaveLength(2));
    expect(calls).toContainEqual(['dismiss_update', { latestVersion: '3.0.130' }]);
    expect(screen.queryByText('Update available')).toBeNull();
  });

  it.each([
    ['suppressed', { get_update_status: () => ({ ...STATUS, suppressed: true }) }],
    ['no update', { get_update_status: () => ({ ...STATUS, updateAvailable: false }) }],
    ['a failing command', { get_update_status: () => { throw new Error('no network'); } }],
  ])('shows nothing with %s', async (_name, answers: Answers) => {
    const calls = renderNotice(answers);
    await waitFor(() => expect(calls).toHaveLength(1));
    await act(() => Promise.resolve());
    expect(screen.queryByText('Update available')).toBeNull();
  });
});

describe('lyrics of the current song', () => {
  const NAV = 'http://music.test';
  const LOCAL = 'http://127.0.0.1:47999';

  function setup() {
    const net = new FakeNet();
    const pending = new Map<string, () => void>();
    net.subsonic(NAV, {
      getLyricsBySongId: async (query) => {
        const id = query.get('id')!;
        await new Promise<void>((resolve) => pending.set(id, resolve));
        return { lyricsList: { structuredLyrics: [{ synced: false, line: [{ value: `words of ${id}` }] }] } };
      },
    });
    net.route(`${LOCAL}/lyrics`, (url) => ({ value: `[00:01.00]local ${url.searchParams.get('id')}` }));
    const options = { fetch: net.fetch };
    const client = new LibraryClient(new SubsonicClient({ url: NAV, username: 'u', password: 'p' }, options), options);
    const localClient = new LocalLibraryClient({ fetch: net.fetch, pageBase: () => LOCAL });
    const player = createStateStore<{ current: Song | null }>({ current: null });
    const hook = renderHook(() => useCurrentLyrics(player, { client, localClient }));
    return { player, hook, release: (id: string) => act(async () => pending.get(id)?.()) };
  }
  const song = (id: string, source?: 'local'): Song => ({ id, title: id, artist: 'A', album: 'B', source });

  it('asks the song\'s own source and drops an answer for a song no longer playing', async () => {
    const { player, hook, release } = setup();
    expect(hook.result.current).toEqual({ lyrics: null, loading: false });

    act(() => player.setState({ current: song('s1') }));
    expect(hook.result.current.loading).toBe(true);
    act(() => player.setState({ current: song('s2') }));
    await release('s1');
    expect(hook.result.current).toEqual({ lyrics: null, loading: true });
    await release('s2');
    await waitFor(() => expect(hook.result.current.lyrics?.lines[0].text).toBe('words of s2'));
    expect(hook.result.current.loading).toBe(false);

    act(() => player.setState({ current: song('l1', 'local') }));
    await waitFor(() => expect(hook.result.current.lyrics).toEqual({ synced: true, lines: [{ time: 1000, text: 'local l1' }] }));

    act(() => player.setState({ current: null }));
    expect(hook.result.current).toEqual({ lyrics: null, loading: false });
  });
});
