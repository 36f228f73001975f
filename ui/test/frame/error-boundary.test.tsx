import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SongRow } from '../../src/components/song-row';
import type { Song } from '../../src/engine/types';
import { PlaylistPanel } from '../../src/screens/playback/playlist-panel';
import { renderInFrame, sizeScrollers } from '../support/frame';

// The playlist panel builds the rows that fit its list.
sizeScrollers({ 'pl-list': { width: 288, height: 480 } });

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const song = (id: string, title: string): Song => ({ id, title, artist: 'Band', album: 'Record' });

/** A song whose title cannot be read, as a record from a broken answer might be. */
function brokenSong(id: string): Song {
  const broken = song(id, '');
  Object.defineProperty(broken, 'title', {
    get() {
      throw new Error('no title');
    },
  });
  return broken;
}

describe('a part that fails to render', () => {
  it('leaves a stand-in in a song list, and the other rows in place', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const songs = [song('a', 'First'), brokenSong('b'), song('c', 'Third')];
    renderInFrame(
      <div>
        {songs.map((entry) => (
          <SongRow key={entry.id} song={entry} selected={false} onTap={() => {}} />
        ))}
      </div>,
    );
    expect(screen.getByText('First')).toBeTruthy();
    expect(screen.getByText('Third')).toBeTruthy();
    expect(screen.getAllByText('Could not show this')).toHaveLength(1);
  });

  it('leaves a stand-in in the playlist panel, which goes on showing the queue', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const frame = renderInFrame(<PlaylistPanel />);
    act(() => frame.player.addToQueue([song('a', 'First'), brokenSong('b'), song('c', 'Third')]));
    expect(screen.getByText('First')).toBeTruthy();
    expect(screen.getByText('Third')).toBeTruthy();
    expect(screen.getAllByText('Could not show this')).toHaveLength(1);
  });
});
