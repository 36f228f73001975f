import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Lyrics } from '../../src/engine/types';
import { LyricsView } from '../../src/screens/playback/lyrics-view';
import { PhoneQueuePanel } from '../../src/screens/playback/phone-queue-panel';
import { FakeNet } from '../support/fake-net';
import { NAV, renderInFrame, serverClient } from '../support/frame';
import { song } from './fixtures';

afterEach(cleanup);

const lineTexts = () => Array.from(document.querySelectorAll('.ly-line')).map((line) => line.textContent);

describe('lyrics view', () => {
  const timed: Lyrics = {
    synced: true,
    lines: [
      { time: 0, text: 'First' },
      { time: 2000, text: '' },
      { time: 4000, text: 'Third' },
    ],
  };

  it('is shown only while open', () => {
    const { container } = renderInFrame(<LyricsView />, { overlays: { lyrics: timed } });
    expect(container.innerHTML).toBe('');
  });

  it.each([
    ['loading', { lyricsLoading: true }, true, () => screen.getByLabelText('Loading lyrics')],
    ['no current song', {}, false, () => screen.getByText('Nothing playing.')],
    ['no lyrics', { lyrics: null }, true, () => screen.getByText('No lyrics available for this song.')],
    ['no lines', { lyrics: { synced: false, lines: [] } }, true, () => screen.getByText('No lyrics available for this song.')],
  ])('shows its state with %s', (_name, overlays, withSong, find) => {
    const { player } = renderInFrame(<LyricsView />, { overlays: { lyricsOpen: true, ...overlays } });
    if (withSong) act(() => player.addToQueue(song('s1', { title: 'So What' })));
    expect(find()).toBeTruthy();
    expect(screen.getByRole('heading').textContent).toBe(withSong ? 'So What' : 'Lyrics');
  });

  it('draws plain lyrics all alike, keeping blank lines', () => {
    const { player } = renderInFrame(<LyricsView />, {
      overlays: { lyricsOpen: true, lyrics: { synced: false, lines: [{ text: 'One' }, { text: '' }, { text: 'Two' }] } },
    });
    act(() => player.addToQueue(song('s1')));
    expect(lineTexts()).toEqual(['One', '\u00a0', 'Two']);
    expect(document.querySelectorAll('.ly-line-plain')).toHaveLength(3);
  });

  it('lights the line being sung as playback moves on', () => {
    const net = new FakeNet().subsonic(NAV, { getStarred2: () => ({ starred2: {} }) });
    const { player, services } = renderInFrame(<LyricsView />, {
      connection: { client: serverClient(net) },
      bindPlayer: true,
      overlays: { lyricsOpen: true, lyrics: timed },
    });
    act(() => player.addToQueue(song('s1')));
    const at = (seconds: number) =>
      act(() => {
        services.audio.currentTime = seconds;
        services.audio.dispatchEvent(new Event('timeupdate'));
      });
    const current = () => document.querySelector('[aria-current="true"]')?.textContent;

    expect(lineTexts()).toEqual(['First', '\u00a0', 'Third']);
    at(0.5);
    expect(current()).toBe('First');
    at(2.5);
    expect(current()).toBe('\u00a0');
    at(4);
    expect(current()).toBe('Third');
    expect(document.querySelectorAll('.ly-line-dim')).toHaveLength(2);
  });
});

describe('phone-queue panel', () => {
  const info = (url: string) => ({ baseUrl: 'http://127.0.0.1:9', urls: [url, 'http://10.0.0.2:4000/'] });

  it('shows the first guest address as it was when the panel opened, and closes on a tap', () => {
    const { overlays } = renderInFrame(<PhoneQueuePanel />, {
      overlays: { phoneQueueOpen: true, queueInfo: info('http://192.168.1.20:4000/') },
    });
    expect(screen.getByRole('heading').textContent).toBe('Phone Queue');
    expect(screen.getByText('http://192.168.1.20:4000/')).toBeTruthy();
    expect(screen.getByLabelText('QR code for http://192.168.1.20:4000/')).toBeTruthy();
    expect(screen.getByText('Same Wi-Fi required · songs appear in the playlist as guests add them')).toBeTruthy();

    act(() => overlays.setQueueInfo!(info('http://192.168.1.99:4000/')));
    expect(screen.getByText('http://192.168.1.20:4000/')).toBeTruthy();

    fireEvent.click(screen.getByText('http://192.168.1.20:4000/'));
    expect(overlays.current?.phoneQueueOpen).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('explains itself without a guest address', () => {
    renderInFrame(<PhoneQueuePanel />, { overlays: { phoneQueueOpen: true, queueInfo: { baseUrl: '', urls: [] } } });
    expect(
      screen.getByText(
        "Phone Queue runs inside the desktop app. This browser preview doesn't host the guest server. Open the installed JiveLantern app to get the QR code.",
      ),
    ).toBeTruthy();
    expect(screen.queryByLabelText(/QR code/)).toBeNull();
  });
});
