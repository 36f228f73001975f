import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PhoneQueuePanel } from '../../src/screens/playback/phone-queue-panel';
import { PlaylistPanel } from '../../src/screens/playback/playlist-panel';
import { FakeNet, SubsonicFailure } from '../support/fake-net';
import { steppedClock } from '../support/clocks';
import { NAV, renderInFrame, serverClient, sizeScrollers } from '../support/frame';
import { song } from './fixtures';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// The list shows ten 48 px rows and scrolls as far as the longest queue here needs.
sizeScrollers({ 'pl-list': { width: 288, height: 480, contentHeight: 4000 * 48 } });

const button = (name: string) => screen.getByRole('button', { name });
const rows = () => Array.from(document.querySelectorAll<HTMLElement>('[data-queue-row]'));
const handle = (index: number) => document.querySelector(`[data-queue-index="${index}"] .pl-handle`)!;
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

  it('shows when each song after the current one is expected to start, on the kiosk\'s clock', () => {
    const clock = steppedClock(new Date(2026, 11, 15, 23, 50, 10).getTime());
    const frame = renderInFrame(<PlaylistPanel />, { clock });
    const lengths = { a: 200, b: 120, c: 600, d: 60 };
    act(() => frame.player.addToQueue(Object.entries(lengths).map(([id, duration]) => song(id, { duration }))));
    expect(rows().map((row) => row.querySelector('.pl-starts')?.textContent ?? '')).toEqual(['', '~23:53', '~23:55', '~00:05']);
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
    // happy-dom lays nothing out: the list's top is at y 0 and its rows follow 48 px apart.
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
      drag(2, 120, 200);
      expect(titles(player.getState().queue)).toEqual(['B', 'D', 'A', 'C']);
      expect(player.getState().current?.title).toBe('A');
      expect(pressed()).toEqual(['false', 'false', 'false', 'false']);
      fireEvent.click(rows()[1]);
      expect(pressed()).toEqual(['false', 'false', 'false', 'false']);
      fireEvent.click(rows()[1]);
      expect(pressed()).toEqual(['false', 'true', 'false', 'false']);
    });

    it.each([
      // finger at y: the upper half of row 1 drops before it, the lower half after it
      [70, ['A', 'D', 'B', 'C']],
      [73, ['A', 'B', 'D', 'C']],
      [0, ['D', 'A', 'B', 'C']],
    ])('drops the held row by its place in the list (finger at %s)', (y, order) => {
      const { player } = withQueue();
      drag(3, 160, y);
      expect(titles(player.getState().queue)).toEqual(order);
    });

    it('moves nothing within 6 px, and a cancelled drag keeps the selection', () => {
      const { player } = withQueue();
      fireEvent.click(rows()[1]);
      fireEvent.pointerDown(handle(1), { pointerId: 1, clientY: 10 });
      expect(rows()[1].className).toContain('pl-row-held');
      fireEvent.pointerMove(handle(1), { pointerId: 1, clientY: 100 });
      expect(rows()[1].style.transform).toBe('translateY(90px)');
      fireEvent.pointerCancel(handle(1), { pointerId: 1 });
      expect(titles(player.getState().queue)).toEqual(['A', 'B', 'C', 'D']);
      expect(pressed()).toEqual(['false', 'true', 'false', 'false']);
      expect(rows()[1].style.transform).toBe('');

      drag(1, 10, 16);
      expect(titles(player.getState().queue)).toEqual(['A', 'B', 'C', 'D']);
      expect(pressed()).toEqual(['false', 'false', 'false', 'false']);
    });

    it('keeps a row whose song cannot be shown in its place, so the rows after it drag as themselves', () => {
      const broken = song('x', { title: { not: 'text' } as unknown as string });
      const frame = renderInFrame(<PlaylistPanel />);
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      act(() => frame.player.addToQueue([song('a', { title: 'A' }), broken, song('c', { title: 'C' }), song('d', { title: 'D' })]));
      expect(rows()).toHaveLength(4);
      expect(rows()[1].textContent).toContain('Could not show this');
      fireEvent.pointerDown(handle(3), { pointerId: 1, clientY: 160 });
      fireEvent.pointerMove(handle(3), { pointerId: 1, clientY: 10 });
      expect(rows()[3].style.transform).toBe('translateY(-150px)');
      fireEvent.pointerUp(handle(3), { pointerId: 1, clientY: 10 });
      expect(frame.player.getState().queue.map((entry) => entry.id)).toEqual(['d', 'a', 'x', 'c']);
    });
  });

  describe('a long queue', () => {
    const SONGS = 4000;
    const longQueue = () => {
      const frame = renderInFrame(<PlaylistPanel />);
      act(() => frame.player.addToQueue(Array.from({ length: SONGS }, (_, i) => song(`s${i}`, { title: `T${i}` }))));
      return frame;
    };
    const list = () => document.querySelector<HTMLElement>('.pl-list')!;
    const builtIndices = () => rows().map((row) => Number(row.dataset.queueIndex));
    const scrollTo = async (top: number) => {
      list().scrollTop = top;
      await act(async () => {
        list().dispatchEvent(new Event('scroll'));
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
    };

    it('builds only the rows in view and follows the scrolling', async () => {
      longQueue();
      expect(rows().length).toBeLessThan(30);
      expect(builtIndices()[0]).toBe(0);
      expect(screen.getByText(`${SONGS} songs · T0 playing`)).toBeTruthy();
      await scrollTo(2000 * 48);
      expect(builtIndices()).toContain(2005);
      expect(builtIndices()).not.toContain(0);
      expect(rows().length).toBeLessThan(30);
    });

    it('keeps the held row while the list scrolls far away, and drops it among rows built there', async () => {
      const { player } = longQueue();
      fireEvent.pointerDown(handle(2), { pointerId: 1, clientY: 120 });
      fireEvent.pointerMove(handle(2), { pointerId: 1, clientY: 200 });
      await scrollTo(3000 * 48);
      expect(builtIndices()).toContain(2);
      expect(builtIndices()).toContain(3001);
      // The finger 100 px into the list, now over the top of row 3002.
      fireEvent.pointerUp(handle(2), { pointerId: 1, clientY: 100 });
      const ids = player.getState().queue.map((entry) => entry.id);
      expect(ids.indexOf('s2')).toBe(3001);
      expect(ids).toHaveLength(SONGS);
    });

    it('brings a new current song into view', async () => {
      const { player } = longQueue();
      await act(async () => {
        player.playFromIndex(3500);
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      await scrollTo(list().scrollTop);
      const current = document.querySelector('[aria-current="true"]');
      expect(current?.getAttribute('data-queue-index')).toBe('3500');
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
