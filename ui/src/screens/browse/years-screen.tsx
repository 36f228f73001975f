// The "Years" tab: a card per year (newest first, "Unknown year" last) with album and song counts.

import { useConnection, useNavigation } from '../../hooks/context';
import { cardColumns } from '../../components/album-grid/columns';
import { useWindowWidth } from '../../components/album-grid/use-window-width';
import { albumsAndSongs } from './counts';
import { useLoad } from './use-load';
import { yearCache, yearLabel } from './year-buckets';
import './browse.css';

export function YearsScreen() {
  const { client } = useConnection();
  const { libraryRefresh, openYear } = useNavigation();
  const columns = cardColumns(useWindowWidth());
  const loaded = useLoad(client ? () => yearCache.get(client, libraryRefresh) : null, [client, libraryRefresh]);
  const buckets = loaded.data ?? [];
  return (
    <div className="browse-page">
      <h1 className="browse-heading">Years</h1>
      {buckets.length === 0 && <p className="browse-note">{loaded.loading ? 'Loading years…' : 'No albums found.'}</p>}
      <div className="browse-cards" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
        {buckets.map((bucket) => (
          <button key={bucket.key} type="button" className="browse-card glass" onClick={() => openYear(bucket.key)}>
            <span className="browse-card-title">{yearLabel(bucket, bucket.key)}</span>
            <span className="browse-card-line">{albumsAndSongs(bucket.albums.length, bucket.songs)}</span>
          </button>
        ))}
      </div>
    </div>
  );
}
