// The "Genres" tab: a card per genre with its album and song counts.

import { useConnection, useNavigation } from '../../hooks/context';
import { cardColumns } from '../../components/album-grid/columns';
import { useWindowWidth } from '../../components/album-grid/use-window-width';
import { albumsAndSongs } from './counts';
import { useLoad } from './use-load';
import './browse.css';

export function GenresScreen() {
  const { client } = useConnection();
  const { libraryRefresh, openGenre } = useNavigation();
  const columns = cardColumns(useWindowWidth());
  const loaded = useLoad(client ? () => client.getGenres() : null, [client, libraryRefresh]);
  const genres = loaded.data ?? [];
  return (
    <div className="browse-page">
      <h1 className="browse-heading">Genres</h1>
      {genres.length === 0 && <p className="browse-note">{loaded.loading ? 'Loading genres…' : 'No genres found.'}</p>}
      <div className="browse-cards" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
        {genres.map((genre) => (
          <button key={genre.name} type="button" className="browse-card glass" onClick={() => openGenre(genre.name)}>
            <span className="browse-card-title">{genre.name}</span>
            <span className="browse-card-line">{albumsAndSongs(genre.albumCount ?? 0, genre.songCount ?? 0)}</span>
          </button>
        ))}
      </div>
    </div>
  );
}
