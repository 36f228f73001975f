// The results under the search box: a "Searching…" line, the empty and no-result messages, and
// the sections that have entries (artists, albums, songs, then the local library's).

import { Folder, MicVocal } from 'lucide-react';
import { AlbumGrid } from '../../components/album-grid/album-grid';
import { Highlight } from '../../components/highlight';
import type { SongSelection } from '../../components/selection/use-song-selection';
import { SongRow } from '../../components/song-row';
import type { Artist, Song } from '../../engine/types';
import { hasResults, type SearchView } from './search-runner';

export interface SearchResultsProps {
  view: SearchView;
  /** The trimmed query. */
  query: string;
  selection: SongSelection;
  onOpenArtist(artist: Artist): void;
}

function songDetail(song: Song): string {
  return song.album ? `${song.artist} — ${song.album}` : song.artist;
}

function SongList({ songs, query, selection, star }: { songs: Song[]; query: string; selection: SongSelection; star: boolean }) {
  return (
    <div className="search-songs">
      {songs.map((song, index) => (
        <SongRow
          key={`${song.source ?? ''}:${song.id}:${index}`}
          song={song}
          selected={selection.selected.has(song.id)}
          onTap={selection.tap}
          showCover
          detail={songDetail(song)}
          showStar={star}
          highlight={query}
        />
      ))}
    </div>
  );
}

function SectionHeading({ title, count, hint }: { title: string; count: number; hint?: string }) {
  return (
    <div className="search-section-head">
      <h2 className="search-section-title">
        {title} ({count})
      </h2>
      {hint && <p className="search-section-hint">{hint}</p>}
    </div>
  );
}

export function SearchResults({ view, query, selection, onOpenArtist }: SearchResultsProps) {
  const localCount = view.localSongs.length + view.localAlbums.length;
  let body;
  if (query === '') {
    body = <p className="search-message">Type to search your library.</p>;
  } else if (view.searched && !view.searching && !hasResults(view)) {
    body = <p className="search-message">No results for “{query}”.</p>;
  } else {
    body = (
      <>
        {view.serverArtists.length > 0 && (
          <section className="search-section">
            <SectionHeading title="Artists" count={view.serverArtists.length} />
            <div className="search-artists">
              {view.serverArtists.map((artist) => (
                <button
                  key={`${artist.source ?? ''}:${artist.id}`}
                  type="button"
                  className="search-artist"
                  onClick={() => onOpenArtist(artist)}
                >
                  <MicVocal aria-hidden="true" />
                  <span>
                    <Highlight text={artist.name} query={query} />
                  </span>
                </button>
              ))}
            </div>
          </section>
        )}
        {view.serverAlbums.length > 0 && (
          <section className="search-section">
            <SectionHeading title="Albums" count={view.serverAlbums.length} />
            <AlbumGrid albums={view.serverAlbums} highlight={query} />
          </section>
        )}
        {view.serverSongs.length > 0 && (
          <section className="search-section">
            <SectionHeading title="Songs" count={view.serverSongs.length} hint="Tap to select · double-tap to play" />
            <SongList songs={view.serverSongs} query={query} selection={selection} star />
          </section>
        )}
        {localCount > 0 && (
          <section className="search-section search-local">
            <div className="search-local-head">
              <Folder aria-hidden="true" />
              <SectionHeading
                title="Local Library"
                count={localCount}
                hint="Music on this device · tap to select, double-tap to play"
              />
            </div>
            {view.localAlbums.length > 0 && (
              <>
                <h3 className="search-subheading">Albums</h3>
                <AlbumGrid albums={view.localAlbums} highlight={query} />
              </>
            )}
            <SongList songs={view.localSongs} query={query} selection={selection} star={false} />
          </section>
        )}
      </>
    );
  }
  return (
    <div className="search-results">
      {view.searching && query !== '' && <p className="search-searching">Searching…</p>}
      {body}
    </div>
  );
}
