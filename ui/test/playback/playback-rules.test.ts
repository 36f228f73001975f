import { describe, expect, it } from 'vitest';
import { moveGroup } from '../../src/engine/player-queue';
import { PLAYLIST_NAME_MAX, playlistDestination, type PlaylistClient } from '../../src/engine/playlists';
import type { Song } from '../../src/engine/types';
import { pillMargin, volumeLevel } from '../../src/screens/playback/bar-layout';
import { currentLyricIndex } from '../../src/screens/playback/lyrics-line';
import { SAVE_TARGET_NOTES } from '../../src/screens/playback/playlist-name';
import { typedKey } from '../../src/components/keyboard/form-keys';
import { appendText, dropLastCharacter } from '../../src/components/keyboard/text-buffer';
import {
  beginDrag,
  clampScroll,
  dragOffset,
  dropIndex,
  dropLineTop,
  edgeScrollStep,
  finishDrag,
  movedPastThreshold,
  type RowLayout,
} from '../../src/screens/playback/queue-drag';
import { elapsedSeconds, seekSettled, seekValue } from '../../src/screens/playback/seek-state';
import { formatTime } from '../../src/components/time-format';

describe('formatTime', () => {
  it.each([
    [0, '0:00'],
    [9.99, '0:09'],
    [70, '1:10'],
    [599, '9:59'],
    [3599.9, '59:59'],
    [3600, '1:00:00'],
    [3725, '1:02:05'],
    [36000, '10:00:00'],
    [-1, '0:00'],
    [Number.NaN, '0:00'],
    [Number.POSITIVE_INFINITY, '0:00'],
    [undefined, '0:00'],
  ])('%s seconds → %s', (seconds, text) => {
    expect(formatTime(seconds)).toBe(text);
  });
});

describe('seek hold', () => {
  it('keeps a released value at 2:00 while the position is still 1:10, until it arrives or 1.2 s pass', () => {
    const released = { value: 120, releasedAt: 1000 };
    expect(seekSettled(released, 70, 1000)).toBe(false);
    expect(seekValue(released, 70, 300)).toBe(120);
    expect(seekSettled(released, 70, 2199)).toBe(false);
    expect(seekSettled(released, 70, 2200)).toBe(true);
    expect(seekSettled(released, 119.5, 1100)).toBe(true);
    expect(seekSettled(released, 121.2, 1100)).toBe(false);
  });

  it('never settles while the finger is still down', () => {
    expect(seekSettled({ value: 50, releasedAt: null }, 50, 999999)).toBe(false);
  });

  it('shows the position without a pending value, limited to the duration (1 when unknown)', () => {
    expect(seekValue(null, 42, 300)).toBe(42);
    expect(seekValue(null, 301, 300)).toBe(300);
    expect(seekValue(null, 5, 0)).toBe(1);
    expect(seekValue(null, Number.NaN, 300)).toBe(0);
    expect(seekValue({ value: 400, releasedAt: null }, 10, 300)).toBe(300);
  });

  it.each([
    // pending, position, duration, elapsed shown
    [null, 42, 300, 42],
    [null, 301, 300, 300],
    [null, 95, 0, 95],
    [null, 95, Number.NaN, 95],
    [null, 95, Number.POSITIVE_INFINITY, 95],
    [null, Number.NaN, 0, 0],
    [{ value: 30, releasedAt: null }, 95, 0, 30],
  ])('shows the elapsed time %o at %s s of %s s as %s s, counting on when the duration is unknown', (pending, position, duration, shown) => {
    expect(elapsedSeconds(pending, position, duration)).toBe(shown);
  });
});

describe('currentLyricIndex', () => {
  const lines = [
    { time: 1000, text: 'one' },
    { time: 2000, text: '' },
    { time: 3000, text: 'three' },
    { text: 'untimed' },
    { time: 5000, text: 'five' },
  ];
  it.each([
    [0, -1],
    [999, -1],
    [1000, 0],
    [2500, 1],
    [3000, 2],
    [4999, 2],
    [5000, 4],
    [99999, 4],
  ])('at %s ms the current line is %s', (now, index) => {
    expect(currentLyricIndex(lines, now)).toBe(index);
  });
});

describe('queue drag', () => {
  // Five 50 px rows in a list whose top is at y = 100 in the viewport, not scrolled.
  const rows: RowLayout = { top: 0, rowHeight: 50, count: 5 };
  const at = (index: number, startY: number, layout = rows) => ({ index, startY, layout, scrollTop: 0, listTop: 100 });
  const songs = ['a', 'b', 'c', 'd', 'e'].map((id): Song => ({ id, title: id, artist: '', album: '' }));

  it('moves the selected entries 2 and 4 before entry 1, in order, and the current song keeps its place as current', () => {
    const start = beginDrag(new Set([3, 1]), at(3, 275))!;
    expect(start.group).toEqual([1, 3]);
    const move = finishDrag(start, movedPastThreshold(start, 110), 110, 0)!;
    expect(move).toEqual({ indices: [1, 3], to: 0 });
    const after = moveGroup({ queue: songs, currentIndex: 2 }, move.indices, move.to);
    expect(after.queue.map((song) => song.id)).toEqual(['b', 'd', 'a', 'c', 'e']);
    expect(after.queue[after.currentIndex].id).toBe('c');
  });

  it('drags an unselected row alone, even when others are selected', () => {
    expect(beginDrag(new Set([0, 1]), at(4, 325))!.group).toEqual([4]);
  });

  it('does nothing for a one-song queue', () => {
    expect(beginDrag(new Set(), at(0, 125, { ...rows, count: 1 }))).toBeNull();
  });

  it('moves nothing when the finger stayed within 6 px', () => {
    const start = beginDrag(new Set(), at(2, 225))!;
    expect(movedPastThreshold(start, 231)).toBe(false);
    expect(movedPastThreshold(start, 219)).toBe(false);
    expect(movedPastThreshold(start, 232)).toBe(true);
    expect(finishDrag(start, false, 231, 0)).toBeNull();
  });

  it('drops before the first row whose middle lies below the finger, else at the end, with scrolling counted', () => {
    const start = beginDrag(new Set(), at(0, 125))!;
    expect(dropIndex(start, 174, 0)).toBe(1);
    expect(dropIndex(start, 176, 0)).toBe(2);
    expect(dropIndex(start, 400, 0)).toBe(5);
    // Scrolled down by 100 px: the finger at y 176 now points 100 px further into the list.
    expect(dropIndex(start, 176, 100)).toBe(4);
    expect(dragOffset(start, 176, 100)).toBe(151);
    expect(dropLineTop(rows, 2)).toBe(100);
    expect(dropLineTop(rows, 5)).toBe(250);
  });

  it('places the drop among rows far from the held one in a long queue, below a padded top', () => {
    // 4000 rows of 48 px starting 2 px into the content; the held row 3990 was scrolled to.
    const long: RowLayout = { top: 2, rowHeight: 48, count: 4000 };
    const start = beginDrag(new Set(), { index: 3990, startY: 300, layout: long, scrollTop: 191_300, listTop: 100 })!;
    // Scrolled back to the top, the finger over the upper half of row 1 drops before row 1.
    expect(dropIndex(start, 100 + 2 + 48 + 23, 0)).toBe(1);
    expect(dropIndex(start, 100 + 2 + 48 + 25, 0)).toBe(2);
    expect(dropIndex(start, 0, 0)).toBe(0);
    expect(dropIndex(start, 500, 191_800)).toBe(4000);
    expect(dropLineTop(long, 1)).toBe(50);
    expect(clampScroll(1e9, long, 600)).toBe(2 + 4000 * 48 - 600);
  });

  it('scrolls near the edges, faster deeper into the 56 px zones, and never past the last row', () => {
    // List from y 100 to 400.
    expect(edgeScrollStep(250, 100, 400)).toBe(0);
    expect(edgeScrollStep(100, 100, 400)).toBe(-28);
    expect(edgeScrollStep(128, 100, 400)).toBe(-16);
    expect(edgeScrollStep(60, 100, 400)).toBe(-28);
    expect(edgeScrollStep(372, 100, 400)).toBe(16);
    expect(edgeScrollStep(399, 100, 400)).toBeCloseTo(27.57, 2);
    expect(clampScroll(-5, rows, 100)).toBe(0);
    expect(clampScroll(180, rows, 100)).toBe(150);
    expect(clampScroll(40, rows, 400)).toBe(0);
  });
});

describe('playlist name', () => {
  it('keeps the first 60 characters of what is typed', () => {
    const sixtyOne = 'x'.repeat(61);
    expect(appendText('', sixtyOne, PLAYLIST_NAME_MAX)).toBe('x'.repeat(60));
    expect(appendText('x'.repeat(60), 'y', PLAYLIST_NAME_MAX)).toBe('x'.repeat(60));
    expect(appendText('x'.repeat(59), '\u{1F44D}\u{1F3FD}!', PLAYLIST_NAME_MAX)).toBe(`${'x'.repeat(59)}\u{1F44D}\u{1F3FD}`);
    expect(appendText('Road ', 'trip', PLAYLIST_NAME_MAX)).toBe('Road trip');
    expect(dropLastCharacter('Road')).toBe('Roa');
    expect(dropLastCharacter('Road \u{1F44D}\u{1F3FD}')).toBe('Road ');
    expect(dropLastCharacter('')).toBe('');
  });

  it.each([
    ['a', { kind: 'text', text: 'a' }],
    [' ', { kind: 'text', text: ' ' }],
    ['\u{1F44D}\u{1F3FD}', { kind: 'text', text: '\u{1F44D}\u{1F3FD}' }],
    ['Backspace', { kind: 'backspace' }],
    ['Enter', { kind: 'enter' }],
    ['Escape', { kind: 'escape' }],
    ['ArrowLeft', { kind: 'left' }],
    ['Shift', undefined],
    ['Tab', undefined],
  ])('key %j → %j', (key, action) => {
    expect(typedKey({ key, ctrlKey: false, metaKey: false, altKey: false })).toEqual(action);
  });

  it('ignores shortcuts and composition', () => {
    expect(typedKey({ key: 'a', ctrlKey: true, metaKey: false, altKey: false })).toBeUndefined();
    expect(typedKey({ key: 'a', ctrlKey: false, metaKey: false, altKey: false, isComposing: true })).toBeUndefined();
  });

  it('tells where the playlist goes: the device for any local song, even with a server connected', () => {
    const server = { hasNav: () => true } as PlaylistClient;
    const local: Song = { id: 'l', title: '', artist: '', album: '', source: 'local' };
    const remote: Song = { id: 'r', title: '', artist: '', album: '' };
    expect(SAVE_TARGET_NOTES[playlistDestination(server, [remote])]).toBe(
      'Saves to your Navidrome server. Syncs across devices and survives kiosk resets.',
    );
    expect(SAVE_TARGET_NOTES[playlistDestination(server, [remote, local])]).toBe(
      'Saves to this device (local songs can’t live on the server).',
    );
  });
});

describe('bar controls', () => {
  it('centres the lyrics pill in the gap, never with a negative margin', () => {
    // Gap from 500 to 700 (middle 600); a 100 px pill starting at 510 is centred at 560.
    expect(pillMargin(500, 700, 510, 100)).toBe(40);
    expect(pillMargin(500, 600, 560, 100)).toBe(0);
    expect(pillMargin(500, 701, 510, 100)).toBe(41);
  });

  it.each([
    [true, 0.8, 'muted'],
    [false, 0, 'muted'],
    [false, 0.49, 'low'],
    [false, 0.5, 'high'],
  ] as const)('muted %s at volume %s shows %s', (muted, volume, level) => {
    expect(volumeLevel(muted, volume)).toBe(level);
  });
});
