import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup } from '@testing-library/react';
import { AlbumDetail } from '../../src/screens/browse/detail-screens';
import { makeAlbum, makeSong, renderBrowse } from './fixtures';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const SONGS = [
  makeSong('s1', { title: 'First', genre: 'Jazz', duration: 125 }),
  makeSong('s2', { title: 'Second', genre: 'Jazz', duration: 3600 }),
  makeSong('s3', { title: 'Third', genre: 'Blues', duration: 5 }),
];

function renderAlbum(options: Parameters<typeof renderBrowse>[1] = {}) {
  const album = makeAlbum('al1', { name: 'Blue Train', artist: 'Trane', artistId: 'ar9', year: 1957 });
  const frame = renderBrowse(<AlbumDetail album={album} />, {
    view: 'album-detail',
    ...options,
    server: { getAlbum: () => ({ album: { ...album, song: SONGS } }), ...options.server },
  });
  return { ...frame, album };
}

const row = (title: string) => screen.getByText(title).closest('[role="button"]') as HTMLElement;
const queueIds = (frame: ReturnType<typeof renderAlbum>) => frame.services.player.getState().queue.map((song) => song.id);

describe('album detail', () => {
  it('shows the album, its totals and the tracks', async () => {
    renderAlbum();
    await screen.findByText('First');
    expect(screen.getByRole('heading', { name: 'Blue Train' })).toBeTruthy();
    expect(screen.getByText('3 songs · 1:02:10 · 1957')).toBeTruthy();
    expect(screen.getByText('Tap to select · double-tap to play')).toBeTruthy();
    expect(within(row('Second')).getByText('1:00:00')).toBeTruthy();
  });

  it('plays a double-tapped song alone and leaves it unselected; slow taps select and deselect', async () => {
    const frame = renderAlbum();
    await screen.findByText('First');
    fireEvent.click(row('Second'));
    frame.advance(349);
    fireEvent.click(row('Second'));
    expect(queueIds(frame)).toEqual(['s2']);
    expect(row('Second').getAttribute('aria-pressed')).toBe('false');

    fireEvent.click(row('Third'));
    expect(row('Third').getAttribute('aria-pressed')).toBe('true');
    frame.advance(350);
    fireEvent.click(row('Third'));
    expect(row('Third').getAttribute('aria-pressed')).toBe('false');
    expect(queueIds(frame)).toEqual(['s2']);
  });

  it('acts on the selected songs in album order from the floating bar, then clears it', async () => {
    const frame = renderAlbum();
    await screen.findByText('First');
    for (const title of ['Third', 'First']) {
      fireEvent.click(row(title));
      frame.advance(1000);
    }
    expect(screen.getByText('2 selected')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Play Selected' }));
    expect(queueIds(frame)).toEqual(['s1', 's3']);
    expect(screen.queryByText('2 selected')).toBeNull();

    fireEvent.click(row('Second'));
    frame.advance(1000);
    fireEvent.click(screen.getByRole('button', { name: 'Add to Playlist' }));
    expect(queueIds(frame)).toEqual(['s1', 's3', 's2']);

    fireEvent.click(row('First'));
    expect(screen.getAllByRole('button', { name: 'Clear selection' })).toHaveLength(2);
    fireEvent.click(within(screen.getByRole('toolbar', { name: 'Selected songs' })).getByRole('button', { name: 'Clear selection' }));
    expect(screen.queryByText('1 selected')).toBeNull();
    expect(queueIds(frame)).toEqual(['s1', 's3', 's2']);
  });

  it('opens the artist from its name and stars the album for Auto DJ only when Auto DJ is on', async () => {
    const frame = renderAlbum({ server: { star: () => ({}) } });
    await screen.findByText('First');
    fireEvent.click(screen.getByRole('button', { name: 'Trane' }));
    expect(frame.navigation.openArtist).toHaveBeenCalledWith({ id: 'ar9', name: 'Trane' });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Auto DJ' })));
    expect(screen.getByRole('button', { name: 'In Auto DJ' })).toBeTruthy();
    expect(frame.net.callsTo('/rest/star')[0].url.searchParams.get('albumId')).toBe('al1');
    cleanup();

    renderAlbum({ prefs: { autoDj: false } });
    await screen.findByText('First');
    expect(screen.queryByRole('button', { name: 'Auto DJ' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Add to Auto DJ' })).toBeNull();
  });

  it('says so when the album has no tracks, and its play buttons do nothing', async () => {
    const frame = renderAlbum({ server: { getAlbum: () => ({ album: { id: 'al1', name: 'Blue Train', song: [] } }) } });
    await waitFor(() => expect(screen.getByText('No tracks found.')).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: 'Play Now' }));
    fireEvent.click(screen.getByRole('button', { name: 'Shuffle Album' }));
    expect(queueIds(frame)).toEqual([]);
  });
});
