import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { PhoneQueuePanel } from '../../src/screens/playback/phone-queue-panel';
import { PlaylistPanel } from '../../src/screens/playback/playlist-panel';
import { FakeNet, SubsonicFailure } from '../support/fake-net';
import { NAV, renderInFrame, serverClient } from '../support/frame';
import { song } from './fixtures';

afterEach(cleanup);

const button = (name: string) => screen.getByRole('button', { name });
const rows = () => Array.from(document.querySelectorAll<HTMLElement>('[data-queue-row]'));
const titles = (queue: readonly { title: string }[]) => queue.map((entry) => entry.title);

function withQueue(options: Parameters<typeof renderInFrame>[1] = {}) {
  const frame = renderInFrame(<PlaylistPanel />, options);
  act(() => frame.player.addToQueue(['a', 'b', 'c', 'd'].map((id) => song(id, { title: id.toUpperCase() }))));
  return frame;
}

describe('playlist panel', () => {
  it('explains an empty queue', () => {
    renderInFrame(<PlaylistPanel />);
    expect(screen.getByText('Playlist is empty.')).toBeTruthy();
    expect(screen.getByText('Pick an album, search, or hit play to start the party.')).toBeTruthy();
    expect(screen.getByText('Select songs to play, reorder or remove')).toBeTruthy();
    expect((button('Save playlist') as HTMLButtonElement).disabled).toBe(true);
  });

  it('lists the queue with the current entry marked and a footer', () => {
    withQueue();
    expect(rows().map((row) => row.querySelector('.pl-title')?.textContent)).toEqual(['A', 'B', 'C', 'D']);
    expect(rows()[0].getAttribute('aria-current')).toBe('true');
    expect(rows()[0].querySelector('.pl-playing')).not.toBeNull();
    expect(screen.getByText('4 songs · A playing')).toBeTruthy();
    expect(within(rows()[1]).getByTitle('Drag to reorder')).toBeTruthy();
  });

  it('selects rows by tapping; Play starts from the lowest selected and clears the selection', () => {
    const { player } = withQueue();
    fireEvent.click(rows()[3]);
    fireEvent.click(rows()[2]);
    fireEvent.click(rows()[3]);
    fireEvent.click(rows()[3]);
    expect(rows().map((row) => row.getAttribute('aria-pressed'))).toEqual(['false', 'false', 'true', 'true']);
    fireEvent.click(button('Play'));
    expect(player.getState().current?.title).toBe('C');
    expect(screen.getByText('Select songs to play, reorder or remove')).toBeTruthy();
  });

  it('removes the selected entries, and Deselect keeps the songs', () => {
    const { player } = withQueue();
    fireEvent.click(rows()[1]);
    expect(button('Deselect').title).toBe('Clear selection (keep songs)');
    fireEvent.click(button('Deselect'));
    expect(player.getState().queue).toHaveLength(4);
    expect(rows()[1].getAttribute('aria-pressed')).toBe('false');

    fireEvent.click(rows()[1]);
    fireEvent.click(rows()[3]);
    fireEvent.click(button('Remove'));
    expect(titles(player.getState().queue)).toEqual(['A', 'C']);
    expect(screen.getByText('2 songs · A playing')).toBeTruthy();
  });

  it('clears the queue', () => {
    const { player } = withQueue();
    fireEvent.click(button('Clear playlist'));
    expect(player.getState().queue).toHaveLength(0);
    expect(screen.getByText('Playlist is empty.')).toBeTruthy();
  });

  describe('dragging by the handle', () => {
    // Without layout every row measures 0 px high at the top: a finger lower down drops at the end.
    const handle = (index: number) => rows()[index].querySelector('.pl-handle')!;
    const drag = (index: number, from: number, to: number) => {
      fireEvent.pointerDown(handle(index), { pointerId: 1, clientY: from });
      fireEvent.pointerMove(handle(index), { pointerId: 1, clientY: to });
      fireEvent.pointerUp(handle(index), { pointerId: 1, clientY: to });
    };
    const pressed = () => rows().map((row) => row.getAttribute('aria-pressed'));

    it('moves the selected group, swallows the tap that ends the drag and clears the selection', () => {
      const { player } = withQueue();
      fireEvent.click(rows()[0]);
      fireEvent.click(rows()[2]);
      drag(2, 10, 100);
      expect(titles(player.getState().queue)).toEqual(['B', 'D', 'A', 'C']);
      expect(player.getState().current?.title).toBe('A');
      expect(pressed()).toEqual(['false', 'false', 'false', 'false']);
      fireEvent.click(rows()[1]);
      expect(pressed()).toEqual(['false', 'false', 'false', 'false']);
      fireEvent.click(rows()[1]);
      expect(pressed()).toEqual(['false', 'true', 'false', 'false']);
    });

    it('moves nothing within 6 px, and a cancelled drag keeps the selection', () => {
      const { player } = withQueue();
      fireEvent.click(rows()[1]);
      fireEvent.pointerDown(handle(1), { pointerId: 1, clientY: 10 });
      expect(rows()[1].className).toContain('pl-row-held');
      fireEvent.pointerMove(handle(1), { pointerId: 1, clientY: 100 });
      fireEvent.pointerCancel(handle(1), { pointerId: 1 });
      expect(titles(player.getState().queue)).toEqual(['A', 'B', 'C', 'D']);
      expect(pressed()).toEqual(['false', 'true', 'false', 'false']);
      expect(rows()[1].style.transform).toBe('');

      drag(1, 10, 16);
      expect(titles(player.getState().queue)).toEqual(['A', 'B', 'C', 'D']);
      expect(pressed()).toEqual(['false', 'false', 'false', 'false']);
    });
  });

  it('shows the phone and save buttons only with their preferences', () => {
    withQueue({ prefs: { phoneQueue: false, savedPlaylists: false } });
    expect(screen.queryByRole('button', { name: 'Phone Queue' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Save playlist' })).toBeNull();
    expect(button('Clear playlist')).toBeTruthy();
  });

  it('opens the phone-queue panel', () => {
    renderInFrame(
      <>
        <PlaylistPanel />
        <PhoneQueuePanel />
      </>,
      { overlays: { queueInfo: { baseUrl: 'http://127.0.0.1:1', urls: ['http://192.168.1.20:4000/'] } } },
    );
    expect(button('Phone Queue').title).toBe('Phone Queue — guests scan the QR to add songs');
    fireEvent.click(button('Phone Queue'));
    expect(screen.getByRole('dialog', { name: 'Phone Queue' })).toBeTruthy();
  });
});

describe('save dialog', () => {
  const type = (text: string) => {
    for (const key of text) fireEvent.keyDown(window, { key });
  };
  const dialog = () => screen.queryByRole('dialog', { name: 'Save playlist' });
  const typedName = () => document.querySelector('.sp-name-text')?.textContent;

  it('saves the queue on this device under the typed name', async () => {
    const { services } = withQueue();
    fireEvent.click(button('Save playlist'));
    expect(screen.getByText('Playlist name…')).toBeTruthy();
    expect(screen.getByText('Saves to this device (local songs can’t live on the server).')).toBeTruthy();
    type(' Road tripX');
    fireEvent.keyDown(window, { key: 'Backspace' });
    expect(typedName()).toBe(' Road trip');
    await act(async () => fireEvent.keyDown(window, { key: 'Enter' }));
    expect(dialog()).toBeNull();
    const saved = services.playlists.devicePlaylists();
    expect(saved.map((playlist) => playlist.name)).toEqual(['Road trip']);
    expect(titles(saved[0].songs)).toEqual(['A', 'B', 'C', 'D']);
  });

  it('takes letters from the on-screen keyboard', () => {
    withQueue();
    fireEvent.click(button('Save playlist'));
    const keyboard = screen.getByRole('group', { name: 'On-screen keyboard' });
    fireEvent.click(within(keyboard).getByRole('button', { name: 'q' }));
    fireEvent.click(within(keyboard).getByRole('button', { name: 'Backspace' }));
    fireEvent.click(within(keyboard).getByRole('button', { name: 'w' }));
    expect(typedName()).toBe('w');
  });

  it('asks for a name first', async () => {
    withQueue();
    fireEvent.click(button('Save playlist'));
    type('   ');
    await act(async () => fireEvent.click(within(dialog()!).getByRole('button', { name: 'Save' })));
    expect(screen.getByRole('alert').textContent).toBe('Give the playlist a name first.');
    expect(dialog()).not.toBeNull();
  });

  it('saves to the server when it holds every song, and keeps the dialog open with the server’s error', async () => {
    const net = new FakeNet().subsonic(NAV, {
      getStarred2: () => ({ starred2: {} }),
      createPlaylist: () => {
        throw new SubsonicFailure(50, 'Not allowed to create playlists');
      },
    });
    const { services } = withQueue({ connection: { client: serverClient(net) }, bindPlayer: true });
    fireEvent.click(button('Save playlist'));
    expect(screen.getByText('Saves to your Navidrome server. Syncs across devices and survives kiosk resets.')).toBeTruthy();
    type('Mix');
    await act(async () => fireEvent.keyDown(window, { key: 'Enter' }));
    expect(net.callsTo('/rest/createPlaylist')[0].url.searchParams.getAll('songId')).toEqual(['a', 'b', 'c', 'd']);
    expect(screen.getByRole('alert').textContent).toContain('Not allowed to create playlists');
    expect(dialog()).not.toBeNull();
    expect(services.playlists.devicePlaylists()).toEqual([]);
  });

  it('closes on Escape and on a tap outside the card', () => {
    withQueue();
    fireEvent.click(button('Save playlist'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(dialog()).toBeNull();
    fireEvent.click(button('Save playlist'));
    fireEvent.click(within(dialog()!).getByText('Save playlist'));
    expect(dialog()).not.toBeNull();
    fireEvent.click(document.querySelector('.sp-layer')!);
    expect(dialog()).toBeNull();
  });
});
