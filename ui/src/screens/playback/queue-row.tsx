// One entry of the playlist panel: cover (with a play mark on the current entry), title and
// artist, when it is expected to start, and the drag handle. The row keeps its place and its queue index even when its song
// cannot be shown, so selection and dragging go on around a faulty entry.

import { GripVertical, Music, Play } from 'lucide-react';
import { memo } from 'react';
import { useConnection } from '../../hooks/context';
import { Cover, coverUrl } from '../../components/cover';
import { ErrorBoundary } from '../../components/error-boundary';
import type { Song } from '../../engine/types';
import type { QueueDragHandlers } from './use-queue-drag';

/** Every row is this high, so the list can place rows it has not built. */
export const QUEUE_ROW_HEIGHT = 48;

export interface QueueRowProps {
  song: Song;
  index: number;
  /** The row's top in the list's rows. */
  top: number;
  current: boolean;
  /** The clock time at which the song is expected to start ("22:41"), where known. */
  startsAt?: string;
  selected: boolean;
  held: boolean;
  ghost: boolean;
  onTap(index: number): void;
  drag: QueueDragHandlers;
}

function SongLines({ song, current }: { song: Song; current: boolean }) {
  const connection = useConnection();
  return (
    <>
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
    </>
  );
}

export const QueueRow = memo(function QueueRow({
  song,
  index,
  top,
  current,
  startsAt,
  selected,
  held,
  ghost,
  onTap,
  drag,
}: QueueRowProps) {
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
      style={{ top, height: QUEUE_ROW_HEIGHT }}
      data-queue-row=""
      data-queue-index={index}
      role="button"
      aria-pressed={selected}
      aria-current={current ? 'true' : undefined}
      onClick={() => onTap(index)}
    >
      <ErrorBoundary name="a queue row" resetKey={song}>
        <SongLines song={song} current={current} />
      </ErrorBoundary>
      {startsAt && (
        <span className="pl-starts" title="Expected to start">
          ~{startsAt}
        </span>
      )}
      <span
        className="pl-handle"
        title="Drag to reorder"
        aria-label="Drag to reorder"
        onPointerDown={(event) => drag.down(index, event)}
        onPointerMove={drag.move}
        onPointerUp={drag.up}
        onPointerCancel={drag.cancel}
      >
        <GripVertical aria-hidden="true" />
      </span>
    </div>
  );
});
