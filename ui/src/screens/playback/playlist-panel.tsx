// The playlist panel at the left of the main frame: the play queue with selection, drag to
// reorder, save, clear, and the way to the phone queue.

import { GripVertical, ListMusic, Music, Play, Save, Smartphone, Trash2 } from 'lucide-react';
import { useRef, useState } from 'react';
import { useConnection, useOverlays, useServices } from '../../hooks/context';
import { Cover, coverUrl } from '../../components/cover';
import { ErrorBoundary } from '../../components/error-boundary';
import { useStoreSelector } from '../../hooks/store';
import type { Song } from '../../engine/types';
import { SavePlaylistDialog } from './save-playlist-dialog';
import { useQueueDrag } from './use-queue-drag';
import { usePreferences } from '../../hooks/use-preferences';
import './playback.css';

const NO_SELECTION: ReadonlySet<number> = new Set();

export function PlaylistPanel() {
  const { player } = useServices();
  const { setPhoneQueueOpen } = useOverlays();
  const prefs = usePreferences();
  const queue = useStoreSelector(player, (state) => state.queue);
  const currentIndex = useStoreSelector(player, (state) => state.currentIndex);
  const current = useStoreSelector(player, (state) => state.current);
  const [selected, setSelected] = useState<ReadonlySet<number>>(NO_SELECTION);
  const [saveOpen, setSaveOpen] = useState(false);
  const listRef = useRef<HTMLDivElement>(null);
  const dropLineRef = useRef<HTMLDivElement>(null);

  const drag = useQueueDrag({
    listRef,
    dropLineRef,
    queueLength: queue.length,
    selected,
    onDrop(move) {
      if (move) player.moveQueueGroup(move.indices, move.to);
      setSelected(NO_SELECTION);
    },
  });

  const toggle = (index: number) => {
    if (drag.takeSwallowedTap()) return;
    setSelected((previous) => {
      const next = new Set(previous);
      if (!next.delete(index)) next.add(index);
      return next;
    });
  };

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
          queue.map((song, index) => (
            <ErrorBoundary key={`${index}:${song.id}`} name="a queue row" resetKey={song}>
              <QueueRow
                song={song}
                current={index === currentIndex}
                selected={selected.has(index)}
                held={drag.heldIndex === index}
                ghost={drag.heldIndex !== index && (drag.group?.includes(index) ?? false)}
                onTap={() => toggle(index)}
                handle={drag.handleProps(index)}
              />
            </ErrorBoundary>
          ))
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

interface QueueRowProps {
  song: Song;
  current: boolean;
  selected: boolean;
  held: boolean;
  ghost: boolean;
  onTap(): void;
  handle: ReturnType<ReturnType<typeof useQueueDrag>['handleProps']>;
}

function QueueRow({ song, current, selected, held, ghost, onTap, handle }: QueueRowProps) {
  const connection = useConnection();
  const classes = [
    'pl-row',
    current ? 'pl-row-current' : '',
    selected ? 'pl-row-selected' : '',
    held ? 'pl-row-held' : '',
    ghost ? 'pl-row-ghost' : '',
  ];
  return (
    <div
      className={classes.filter(Boolean).join(' ')}
      data-queue-row=""
      role="button"
      aria-pressed={selected}
      aria-current={current ? 'true' : undefined}
      onClick={onTap}
    >
      <span className="pl-thumb">
        <Cover className="pl-cover" src={coverUrl(connection, song.coverArt, 80, song.source)} fallback={Music} />
        {current && (
          <span className="pl-playing" aria-hidden="true">
            <Play />
          </span>
        )}
      </span>
      <span className="pl-lines">
        <span className="pl-title">{song.title}</span>
        <span className="pl-artist">{song.artist}</span>
      </span>
      <span className="pl-handle" title="Drag to reorder" aria-label="Drag to reorder" {...handle}>
        <GripVertical aria-hidden="true" />
      </span>
    </div>
  );
}
