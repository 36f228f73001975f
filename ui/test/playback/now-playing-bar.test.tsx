import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { NowPlayingBar } from '../../src/screens/playback/now-playing-bar';
import { FakeNet } from '../support/fake-net';
import { renderInFrame, serverClient } from '../support/frame';
import { song } from './fixtures';

afterEach(cleanup);

const STATION = { id: 'st1', name: 'Night Owl FM', url: 'http://radio.test/stream', genre: 'jazz' };

const button = (name: string) => screen.getByRole('button', { name });
const seekSlider = () => screen.getByRole('slider', { name: 'Seek' }) as HTMLInputElement;

describe('now-playing bar', () => {
  it('with nothing playing invites to start the party, with the queue controls off', () => {
    renderInFrame(<NowPlayingBar />);
    expect(screen.getByText('Nothing playing')).toBeTruthy();
    expect(screen.getByText('Hit play to start the party')).toBeTruthy();
    expect(button('Start the party').title).toBe('Start the party');
    for (const name of ['Previous', 'Next']) expect((button(name) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByTitle('Open album') as HTMLButtonElement).disabled).toBe(true);
    expect((button('Lyrics') as HTMLButtonElement).disabled).toBe(true);
    expect(seekSlider().disabled).toBe(true);
    expect(screen.getByText('0:00', { selector: '.np-time-total' })).toBeTruthy();
  });

  it('shows the current song, opens its album and toggles the lyrics view', () => {
    const { player, navigation, overlays } = renderInFrame(<NowPlayingBar />, {
      overlays: { lyrics: { synced: false, lines: [{ text: 'la' }] } },
    });
    act(() =>
      player.addToQueue([song('s1', { title: 'Blue in Green', artist: 'Miles', artistId: 'ar1', coverArt: 'c1' }), song('s2')]),
    );
    expect(screen.getByText('Blue in Green')).toBeTruthy();
    expect(screen.getByText('Miles')).toBeTruthy();
    expect(button('Play').title).toBe('Play');

    fireEvent.click(screen.getByTitle('Open album'));
    expect(navigation.openAlbum).toHaveBeenCalledWith(
      expect.objectContaining({ id: 'al-s1', name: 'Album s1', artist: 'Miles', artistId: 'ar1', coverArt: 'c1' }),
    );

    const pill = button('Lyrics');
    expect(pill.className).toContain('np-pill-available');
    fireEvent.click(pill);
    expect(overlays.current?.lyricsOpen).toBe(true);
    expect(button('Lyrics').className).toContain('np-pill-open');
    fireEvent.click(button('Lyrics'));
    expect(overlays.current?.lyricsOpen).toBe(false);
  });

  it('keeps the star’s place but hides it while Auto DJ is off', () => {
    const { player } = renderInFrame(<NowPlayingBar />, { prefs: { autoDj: false } });
    act(() => player.addToQueue(song('s1')));
    const star = screen.getByTitle('Favorite');
    expect(star.className).toContain('np-placeholder');
    expect((star as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows a station without a seek row, and tapping it stops the station', () => {
    const { player, container } = renderInFrame(<NowPlayingBar />);
    act(() => player.playRadio(STATION));
    expect(screen.getByText('Night Owl FM')).toBeTruthy();
    expect(screen.getByText('Internet Radio · tap to stop')).toBeTruthy();
    expect(button('Stop radio')).toBeTruthy();
    expect(screen.queryByRole('slider', { name: 'Seek' })).toBeNull();

    const info = container.querySelector<HTMLButtonElement>('.np-info')!;
    expect(info.title).toBe('Stop radio');
    fireEvent.click(info);
    expect(player.getState().radio).toBeNull();
    expect(screen.getByText('Nothing playing')).toBeTruthy();
  });

  it('replaces the second line while the stream reconnects', () => {
    const { player, services } = renderInFrame(<NowPlayingBar />);
    act(() => player.playRadio(STATION));
    // A failed station stream is retried: the player reports it is reconnecting.
    act(() => {
      services.audio.dispatchEvent(new Event('error'));
    });
    expect(player.getState().reconnecting).toBe(true);
    const line = screen.getByText('Reconnecting…');
    expect(line.title).toBe('Network stalled. Reconnecting');
    expect(screen.queryByText('Internet Radio · tap to stop')).toBeNull();
  });

  it('says the music source is unreachable while songs fail in a row, and the queue stays', () => {
    const { player, services } = renderInFrame(<NowPlayingBar />);
    // The server refuses every stream: nothing ever starts.
    services.audio.play = () => Promise.reject(new DOMException('refused', 'NotSupportedError'));
    act(() => player.setClient(serverClient(new FakeNet())));
    act(() => player.addToQueue([song('s1'), song('s2'), song('s3')]));
    for (let i = 0; i < 3; i++) act(() => void services.audio.dispatchEvent(new Event('error')));
    expect(screen.getByText('Music source unreachable — retrying')).toBeTruthy();
    expect(player.getState().queue).toHaveLength(3);
  });

  it('seeks at once on a change without a drag, and on release after a drag', () => {
    const { player, services } = renderInFrame(<NowPlayingBar />);
    act(() => player.addToQueue(song('s1')));
    const slider = seekSlider();
    expect(slider.parentElement?.title).toBe('Seek');
    fireEvent.change(slider, { target: { value: '0.5' } });
    expect(services.audio.currentTime).toBeCloseTo(0.5);

    fireEvent.pointerDown(slider, { pointerId: 1 });
    fireEvent.change(slider, { target: { value: '0.8' } });
    expect(services.audio.currentTime).toBeCloseTo(0.5);
    fireEvent.pointerUp(slider, { pointerId: 1 });
    expect(services.audio.currentTime).toBeCloseTo(0.8);
  });

  describe('in coin-op lock', () => {
    it('locks seeking and marks Previous, which still asks the player', () => {
      const { player, services } = renderInFrame(<NowPlayingBar />, { prefs: { creditSystem: true } });
      act(() => player.addToQueue([song('s1'), song('s2')]));
      const slider = seekSlider();
      expect(slider.parentElement?.title).toBe('Seek locked in coin-op mode');
      expect(slider.parentElement?.className).toContain('np-seek-locked');
      fireEvent.pointerDown(slider, { pointerId: 1 });
      fireEvent.change(slider, { target: { value: '0.7' } });
      fireEvent.pointerUp(slider, { pointerId: 1 });
      expect(services.audio.currentTime).toBe(0);

      const previous = button('Previous');
      expect(previous.title).toBe('Locked in coin-op mode');
      act(() => fireEvent.click(previous));
      expect(services.credits.getState().notice).toBe('Insert coin to play');
    });

    it('is off with free play', () => {
      const { player } = renderInFrame(<NowPlayingBar />, { prefs: { creditSystem: true, creditFreePlay: true } });
      act(() => player.addToQueue(song('s1')));
      expect(button('Previous').title).toBe('Previous');
      expect(seekSlider().parentElement?.title).toBe('Seek');
    });
  });

  it('sets the volume at once without a drag, and after the drag on release', () => {
    const { player, services } = renderInFrame(<NowPlayingBar />);
    const slider = screen.getByRole('slider', { name: 'Volume' });
    fireEvent.change(slider, { target: { value: '0.6' } });
    expect(player.getState().volume).toBeCloseTo(0.6);

    fireEvent.pointerDown(slider);
    fireEvent.change(slider, { target: { value: '0.3' } });
    expect(services.audio.volume).toBeCloseTo(0.3);
    expect(player.getState().volume).toBeCloseTo(0.6);
    fireEvent.pointerUp(slider);
    expect(player.getState().volume).toBeCloseTo(0.3);

    fireEvent.click(button('Mute'));
    expect(player.getState().muted).toBe(true);
    expect((screen.getByRole('slider', { name: 'Volume' }) as HTMLInputElement).value).toBe('0');
    expect(button('Unmute')).toBeTruthy();
  });
});
