// The playlist panel at the left of the main frame: the play queue with selection, drag to
// reorder, save, clear, and the way to the phone queue. The queue may hold thousands of songs:
// only the rows in view (and the held one) are built, and a song change redraws only the rows
// whose mark changes.

import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import { ListMusic, Save, Smartphone, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useOverlays, useServices } from '../../hooks/context';
import { useStoreSelector } from '../../hooks/store';
import { SavePlaylistDialog } from './save-playlist-dialog';
import { QUEUE_ROW_HEIGHT, QueueRow } from './queue-row';
import { useQueueDrag } from './use-queue-drag';
import { useStartTimes } from './use-start-times';
import { usePreferences } from '../../hooks/use-preferences';
import './playback.css';

const NO_SELECTION: ReadonlySet<number> = new Set();
const OVERSCAN_ROWS = 6;

/** The rows to build: those in view, plus the held one wherever it is. */
export function rowsToBuild(range: Range, held: number | null): number[] {
  const rows = defaultRangeExtractor(range);
  if (held === null || held >= range.count || rows.includes(held)) return rows;
  return [...rows, held].sort((a, b) => a - b);
}

export function PlaylistPanel() {
  const { player } = useServices();
  const { setPhoneQueueOpen } = useOverlays();
  const prefs = usePreferences();
  const queue = useStoreSelector(player, (state) => state.queue);
  const currentIndex = useStoreSelector(player, (state) => state.currentIndex);
  const current = useStoreSelector(player, (state) => state.current);
  const startTimes = useStartTimes();
  const [selected, setSelected] = useState<ReadonlySet<number>>(NO_SELECTION);
  const [saveOpen, setSaveOpen] = useState(false);
  const listRef = useRef<HTMLDivElement>(null);
  const rowsRef = useRef<HTMLDivElement>(null);
  const dropLineRef = useRef<HTMLDivElement>(null);

  const { handlers, heldIndex, group } = useQueueDrag({
    listRef,
    dropLineRef,
    layout: () => ({ top: rowsRef.current?.offsetTop ?? 0, rowHeight: QUEUE_ROW_HEIGHT, count: queue.length }),
    selected,
    onDrop(move) {
      if (move) player.moveQueueGroup(move.indices, move.to);
      setSelected(NO_SELECTION);
    },
  });

  const virtualizer = useVirtualizer({
    count: queue.length,
    getScrollElement: () => listRef.current,
    estimateSize: () => QUEUE_ROW_HEIGHT,
    overscan: OVERSCAN_ROWS,
    getItemKey: useCallback((index: number) => `${index}:${queue[index]?.id ?? ''}`, [queue]),
    rangeExtractor: useCallback((range: Range) => rowsToBuild(range, heldIndex), [heldIndex]),
    useFlushSync: false,
  });

  // A new current song is brought into view when it is out of sight (not while a row is held).
  const now = useRef({ currentIndex, heldIndex });
  now.current = { currentIndex, heldIndex };
  useEffect(() => {
    if (current && now.current.heldIndex === null) virtualizer.scrollToIndex(now.current.currentIndex, { align: 'auto' });
  }, [current, virtualizer]);

  const toggle = useCallback(
    (index: number) => {
      if (handlers.takeSwallowedTap()) return;
      setSelected((previous) => {
        const next = new Set(previous);
        if (!next.delete(index)) next.add(index);
        return next;
      });
    },
    [handlers],
  );

  const act = (action: () => void) => () => {
    action();
    setSelected(NO_SELECTION);
  };
  const sorted = [...selected].sort((a, b) => a - b);

  return (
    <aside className="pl-panel" aria-label="Playlist">
      <div className="pl-header">
        <h2 className="pl-heading">
          <ListMusic aria-hidden="true" />
          Playlist
        </h2>
        <div className="pl-tools">
          {prefs.phoneQueue === true && (
            <button
              type="button"
              className="pl-tool"
              title="Phone Queue — guests scan the QR to add songs"
              aria-label="Phone Queue"
              onClick={() => setPhoneQueueOpen(true)}
            >
              <Smartphone aria-hidden="true" />
            </button>
          )}
          {prefs.savedPlaylists === true && (
            <button
              type="button"
              className="pl-tool"
              title="Save playlist"
              aria-label="Save playlist"
              disabled={queue.length === 0}
              onClick={() => setSaveOpen(true)}
            >
              <Save aria-hidden="true" />
            </button>
          )}
          <button
            type="button"
            className="pl-tool"
            title="Clear playlist"
            aria-label="Clear playlist"
            onClick={act(() => {
              if (queue.length > 0) player.clearQueue();
            })}
          >
            <Trash2 aria-hidden="true" />
          </button>
        </div>
      </div>

      <div className="pl-selection-row">
        {selected.size > 0 ? (
          <>
            <button type="button" className="pl-action pl-action-primary" onClick={act(() => player.playFromIndex(sorted[0]))}>
              Play
            </button>
            <button type="button" className="pl-action" title="Clear selection (keep songs)" onClick={act(() => {})}>
              Deselect
            </button>
            <button type="button" className="pl-action pl-action-danger" onClick={act(() => player.removeFromQueueMany(sorted))}>
              Remove
            </button>
          </>
        ) : (
          <p className="pl-hint">Select songs to play, reorder or remove</p>
        )}
      </div>

      <div className="pl-list" ref={listRef}>
        {queue.length === 0 ? (
          <div className="pl-empty">
            <p className="pl-empty-title">Playlist is empty.</p>
            <p className="pl-empty-hint">Pick an album, search, or hit play to start the party.</p>
          </div>
        ) : (
          <div className="pl-rows" ref={rowsRef} style={{ height: virtualizer.getTotalSize() }}>
            {virtualizer.getVirtualItems().map(({ key, index, start }) => (
              <QueueRow
                key={key}
                song={queue[index]}
                index={index}
                top={start}
                current={index === currentIndex}
                startsAt={startTimes[index]}
                selected={selected.has(index)}
                held={heldIndex === index}
                ghost={heldIndex !== index && (group?.includes(index) ?? false)}
                onTap={toggle}
                drag={handlers}
              />
            ))}
          </div>
        )}
        <div className="pl-drop-line" ref={dropLineRef} aria-hidden="true" />
      </div>

      {queue.length > 0 && (
        <p className="pl-footer">
          {queue.length} {queue.length === 1 ? 'song' : 'songs'}
          {current ? ` · ${current.title} playing` : ''}
        </p>
      )}

      {saveOpen && <SavePlaylistDialog onClose={() => setSaveOpen(false)} />}
    </aside>
  );
}
