// The album page: cover (full size on tap), names and totals, the play, queue and shuffle
// actions, the Auto DJ star, the album note and the track list with tap selection.

import { ListPlus, Play, Shuffle } from 'lucide-react';
import { useMemo, useState } from 'react';
import { useConnection, useNavigation, useServices } from '../../hooks/context';
import { LocalBadge, albumCoverUrl } from '../../components/album-grid/album-tile';
import { Cover } from '../../components/cover';
import { usePreferences } from '../../hooks/use-preferences';
import { SelectionBar } from '../../components/selection/selection-bar';
import { useSongSelection } from '../../components/selection/use-song-selection';
import { SongRow } from '../../components/song-row';
import { useStoreSelector } from '../../hooks/store';
import { shuffled } from '../../engine/shuffle';
import type { Album, Song } from '../../engine/types';
import { formatTime } from '../../components/time-format';
import { AutoDjToggle } from './auto-dj-toggle';
import { BackButton } from './back-button';
import { countWord } from './counts';
import { CoverViewer } from './cover-viewer';
import { useLoad } from './use-load';
import './browse.css';

const NO_SONGS: readonly Song[] = [];

/** "12 songs · 45:10 · 1969" (the year when known). */
export function albumSummary(songs: readonly Song[], year: number | undefined): string {
  const total = songs.reduce((sum, song) => sum + (song.duration ?? 0), 0);
  const parts = [countWord(songs.length, 'song'), formatTime(total)];
  if (year) parts.push(String(year));
  return parts.join(' · ');
}

export function AlbumDetail({ album }: { album: Album }) {
  const connection = useConnection();
  const { client } = connection;
  const { libraryRefresh, openArtist } = useNavigation();
  const { player, favorites } = useServices();
  const prefs = usePreferences();
  const starred = useStoreSelector(favorites, (state) => state.favoriteAlbumIds.has(album.id));
  const [viewing, setViewing] = useState(false);
  const loaded = useLoad(client ? () => client.getAlbum(album.id) : null, [client, album.id, libraryRefresh]);
  const songs = loaded.data?.song ?? NO_SONGS;
  const selection = useSongSelection(songs);
  const shown: Album = useMemo(() => ({ ...album, ...loaded.data }), [album, loaded.data]);
  const badge = shown.source === 'local' && prefs.sourceBadges && client?.hasBothSources() === true;
  const cover = albumCoverUrl(connection, shown, 600);

  const play = (list: readonly Song[]) => {
    if (list.length > 0) player.addToQueueAndPlay(list);
  };

  return (
    <div className="browse-page detail-page">
      <BackButton />
      <header className="detail-header">
        <button type="button" className="detail-cover" aria-label="View full size" onClick={() => cover && setViewing(true)}>
          <Cover src={cover} className="detail-cover-img" />
        </button>
        <div className="detail-info">
          <p className="detail-caption">Album</p>
          <h1 className="detail-title">
            {shown.name}
            {badge && <LocalBadge />}
          </h1>
          {shown.artistId ? (
            <button
              type="button"
              className="detail-artist-link"
              onClick={() => openArtist({ id: shown.artistId!, name: shown.artist ?? '' })}
            >
              {shown.artist}
            </button>
          ) : (
            <p className="detail-artist">{shown.artist}</p>
          )}
          <p className="detail-line">{albumSummary(songs, shown.year)}</p>
          <div className="detail-actions">
            <button type="button" className="detail-action detail-action-primary" onClick={() => play(songs)}>
              <Play aria-hidden="true" />
              Play Now
            </button>
            <button type="button" className="detail-action" onClick={() => songs.length > 0 && player.addToQueue(songs)}>
              <ListPlus aria-hidden="true" />
              Add Album To Playlist
            </button>
            <button type="button" className="detail-action" onClick={() => play(shuffled(songs, Math.random))}>
              <Shuffle aria-hidden="true" />
              Shuffle Album
            </button>
            {prefs.autoDj && <AutoDjToggle on={starred} onToggle={() => void favorites.toggleStarAlbum(album.id)} />}
          </div>
        </div>
      </header>
      <section className="detail-tracks">
        <div className="detail-tracks-hint">
          <span>Tap to select · double-tap to play</span>
          {selection.count > 0 && (
            <button type="button" className="detail-link" onClick={selection.clear}>
              Clear selection
            </button>
          )}
        </div>
        {songs.length === 0 ? (
          <p className="browse-note">
{loaded.loading ? 'Loading tracks…' : 'No tracks found.'}
          </p>
        ) : (
          songs.map((song, index) => (
            <SongRow
              key={`${song.id}:${index}`}
              song={song}
              position={index + 1}
              detail={song.genre}
              showDuration
              showStar={prefs.autoDj}
              selected={selection.selected.has(song.id)}
              onTap={selection.tap}
            />
          ))
        )}
      </section>
      <SelectionBar selection={selection} />
      {viewing && cover && <CoverViewer src={albumCoverUrl(connection, shown, 1200)!} onClose={() => setViewing(false)} />}
    </div>
  );
}
