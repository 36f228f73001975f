// One song in a list: the track position (a play or pause mark for the current song) or a small
// cover, the title (accent colour when current), a detail line, the duration, an optional star
// toggle and a check mark when selected. A tap on the row goes to `onTap`; the star's tap stays
// with the star.

import { Check, Music, Pause, Play, Star } from 'lucide-react';
import { memo, type KeyboardEvent, type MouseEvent } from 'react';
import { useConnection, useServices } from '../hooks/context';
import { useStoreSelector } from '../hooks/store';
import type { Song } from '../engine/types';
import { formatTime } from './time-format';
import { Cover, coverUrl } from './cover';
import { Highlight } from './highlight';
import { ErrorBoundary } from './error-boundary';
import './selection/selection.css';

export interface SongRowProps {
  song: Song;
  selected: boolean;
  onTap: (song: Song) => void;
  /** The 1-based track position shown first (track lists). */
  position?: number;
  /** A 40 px cover shown first instead (search results). */
  showCover?: boolean;
  /** The second line: the genre in track lists, artist and album in search results. */
  detail?: string;
  showDuration?: boolean;
  showStar?: boolean;
  /** Search text marked in the title. */
  highlight?: string;
}

function SongRowContent({ song, selected, onTap, position, showCover, detail, showDuration, showStar, highlight }: SongRowProps) {
  const { player, favorites } = useServices();
  const connection = useConnection();
  const current = useStoreSelector(player, (state) => state.current?.id === song.id);
  const playing = useStoreSelector(player, (state) => state.isPlaying);
  const starred = useStoreSelector(favorites, (state) => state.favoriteIds.has(song.id));

  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    onTap(song);
  };
  const onStar = (event: MouseEvent<HTMLButtonElement>) => {
    event.stopPropagation();
    void favorites.toggleStarSong(song);
  };
  const CurrentIcon = playing ? Play : Pause;

  return (
    <div
      role="button"
      tabIndex={0}
      aria-pressed={selected}
      className={`song-row${selected ? ' song-row-selected' : ''}${current ? ' song-row-current' : ''}`}
      onClick={() => onTap(song)}
      onKeyDown={onKey}
    >
      {showCover ? (
        <Cover src={coverUrl(connection, song.coverArt, 80, song.source)} className="song-row-cover" fallback={Music} />
      ) : position !== undefined ? (
        <span className="song-row-position">{current ? <CurrentIcon aria-label={playing ? 'Playing' : 'Paused'} /> : position}</span>
      ) : null}
      <span className="song-row-text">
        <span className="song-row-title">
          <Highlight text={song.title} query={highlight} />
        </span>
        {detail && <span className="song-row-detail">{detail}</span>}
      </span>
      {showDuration && <span className="song-row-duration">{formatTime(song.duration)}</span>}
      {showStar && (
        <button
          type="button"
          className={`song-row-star${starred ? ' song-row-star-on' : ''}`}
          aria-label={starred ? 'Remove from Auto DJ' : 'Add to Auto DJ'}
          aria-pressed={starred}
          onClick={onStar}
        >
          <Star aria-hidden="true" />
        </button>
      )}
      <span className="song-row-check" aria-hidden="true">
        {selected && <Check />}
      </span>
    </div>
  );
}

/**
 * A song row, in its own error boundary: a row that fails shows a stand-in, not a blank kiosk.
 * Memoised: a tap that selects one row of a long list draws that row again, not the others
 * (callers pass a stable `onTap`).
 */
export const SongRow = memo(function SongRow(props: SongRowProps) {
  return (
    <ErrorBoundary name="a song row" resetKey={props.song}>
      <SongRowContent {...props} />
    </ErrorBoundary>
  );
});
