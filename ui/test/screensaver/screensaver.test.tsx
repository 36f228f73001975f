import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Lyrics, Song } from '../../src/engine/types';
import { Screensaver } from '../../src/screens/screensaver/screensaver';
import { renderInFrame } from '../support/frame';

function song(id: string): Song {
  return { id, title: `Title ${id}`, artist: `Artist ${id}`, album: `Album ${id}` };
}

const LYRICS: Lyrics = {
  synced: false,
  lines: Array.from({ length: 12 }, (_, i) => ({ text: `verse ${i + 1}` })),
};

const STATION = { id: 'st1', name: 'Harbour FM', url: 'http://radio.test/stream', genre: 'Jazz' };

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('Screensaver', () => {
  it('says nothing is playing on an empty queue', () => {
    renderInFrame(<Screensaver onDismiss={() => {}} />);
    expect(screen.getByRole('heading').textContent).toBe('Nothing playing');
    expect(screen.getByText('Paused')).toBeTruthy();
    expect(screen.queryByText('Up next')).toBeNull();
    expect(screen.getByText('Touch anywhere to return')).toBeTruthy();
  });

  it('shows the song, its lyrics beside the cover and the next song', () => {
    const { services } = renderInFrame(<Screensaver onDismiss={() => {}} />, { overlays: { lyrics: LYRICS } });
    act(() => services.player.addToQueue([song('a'), song('b')]));
    expect(screen.getByRole('heading').textContent).toBe('Title a');
    expect(screen.getByText('Artist a')).toBeTruthy();
    // With lyrics the album line makes way for the words: the first seven of them.
    expect(screen.queryByText('Album a')).toBeNull();
    expect(screen.getByText('verse 7')).toBeTruthy();
    expect(screen.queryByText('verse 8')).toBeNull();
    expect(screen.getByText('Up next')).toBeTruthy();
    expect(screen.getByText('Title b')).toBeTruthy();
  });

  it('leaves the lyrics out when they are switched off, showing the album instead', () => {
    const { services } = renderInFrame(<Screensaver onDismiss={() => {}} />, {
      overlays: { lyrics: LYRICS },
      prefs: { visualizerLyrics: false },
    });
    act(() => services.player.addToQueue([song('a')]));
    expect(screen.getByText('Album a')).toBeTruthy();
    expect(screen.queryByText('verse 1')).toBeNull();
    expect(screen.queryByText('Up next')).toBeNull();
  });

  it('shows the station in radio mode, with neither lyrics nor the next song', () => {
    const { services } = renderInFrame(<Screensaver onDismiss={() => {}} />, { overlays: { lyrics: LYRICS } });
    act(() => services.player.addToQueue([song('a'), song('b')]));
    act(() => services.player.playRadio(STATION));
    expect(screen.getByRole('heading').textContent).toBe('Harbour FM');
    expect(screen.getAllByText('Internet Radio')).toHaveLength(2);
    expect(screen.getByText('Jazz')).toBeTruthy();
    expect(screen.queryByText('verse 1')).toBeNull();
    expect(screen.queryByText('Up next')).toBeNull();
  });

  it.each([
    ['a touch', () => fireEvent.pointerDown(document.body)],
    ['a key', () => fireEvent.keyDown(window, { key: 'a' })],
    ['the wheel', () => fireEvent.wheel(document.body)],
  ])('fades out on %s anywhere, then hands the kiosk back once', (_name, input) => {
    vi.useFakeTimers();
    const onDismiss = vi.fn();
    renderInFrame(<Screensaver onDismiss={onDismiss} />);
    input();
    expect(screen.getByRole('dialog', { name: 'Screensaver' }).className).toContain('saver-leaving');
    // The rest of the same tap (and any further input) lands on the fading layer.
    input();
    act(() => vi.advanceTimersByTime(599));
    expect(onDismiss).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it('stops listening once it is gone', () => {
    const onDismiss = vi.fn();
    vi.useFakeTimers();
    const { unmount } = renderInFrame(<Screensaver onDismiss={onDismiss} />);
    unmount();
    fireEvent.pointerDown(document.body);
    vi.advanceTimersByTime(1000);
    expect(onDismiss).not.toHaveBeenCalled();
  });
});
