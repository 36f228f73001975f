// The "Auto DJ" tab: the starred artists, albums and songs Auto DJ plays from, as a tree of
// collapsible artist cards and album rows.

import { Album as AlbumIcon, ChevronDown, ChevronRight, Star } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useConnection, useNavigation, useServices } from '../../hooks/context';
import { Cover, coverUrl } from '../../components/cover';
import { useStoreSelector } from '../../hooks/store';
import { buildAutoDjTree, countPicks, type AutoDjAlbum, type AutoDjArtist } from './auto-dj-tree';
import { countOf, formatDuration } from './collection-text';
import './collection.css';

function toggled(set: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(set);
  if (!next.delete(id)) next.add(id);
  return next;
}

/** Artist ids that name no real artist picture. */
function hasArtistPicture(id: string): boolean {
  return id !== '' && !id.startsWith('orphan-');
}

export function AutoDjScreen() {
  const { favorites } = useServices();
  const connection = useConnection();
  const { client } = connection;
  const { view, libraryRefresh } = useNavigation();
  const current = view === 'favorites';
  const [tree, setTree] = useState<AutoDjArtist[] | null>(null);
  const [openArtists, setOpenArtists] = useState<ReadonlySet<string>>(() => new Set());
  const [openAlbums, setOpenAlbums] = useState<ReadonlySet<string>>(() => new Set());
  const generation = useRef(0);

  // The player's starred marks, once when the screen is first built.
  useEffect(() => {
    void favorites.refreshFavorites();
  }, [favorites]);

  useEffect(() => {
    if (!current) return;
    const run = ++generation.current;
    const load = client ? client.getStarred().then(buildAutoDjTree) : Promise.resolve([]);
    load
      .catch(() => [])
      .then((built) => {
        if (run === generation.current) setTree(built);
      });
  }, [current, client, libraryRefresh]);

  if (!tree) {
    return (
      <section className="coll coll-autodj">
        <p className="coll-status">Loading Auto DJ…</p>
      </section>
    );
  }

  return (
    <section className="coll coll-autodj">
      <header className="coll-head">
        <h1 className="coll-title">Auto DJ</h1>
        <p className="coll-sub">
          {countOf(tree.length, 'artist')} · {countPicks(tree)} picks
        </p>
      </header>
      {tree.length === 0 ? (
        <p className="coll-empty">No Auto DJ picks yet. Add some artists, albums, or songs.</p>
      ) : (
        <div className="coll-tree">
          {tree.map((artist) => {
            const open = openArtists.has(artist.id);
            const picture = hasArtistPicture(artist.id) ? coverUrl(connection, artist.id, 100, artist.source) : undefined;
            return (
              <div className="coll-artist glass" key={artist.id}>
                <button
                  type="button"
                  className="coll-artist-head"
                  aria-expanded={open}
                  onClick={() => setOpenArtists((set) => toggled(set, artist.id))}
                >
                  <Cover src={picture} className="coll-artist-pic" fallback={AlbumIcon} />
                  <span className="coll-text">
                    <span className="coll-name">{artist.name}</span>
                    <span className="coll-meta">{countOf(artist.albums.length, 'album')}</span>
                  </span>
                  {open ? <ChevronDown className="coll-chevron" /> : <ChevronRight className="coll-chevron" />}
                </button>
                {open && (
                  <div className="coll-albums">
                    {artist.albums.map((album) => (
                      <AlbumBranch
                        key={album.id}
                        album={album}
                        open={openAlbums.has(album.id)}
                        onToggle={() => setOpenAlbums((set) => toggled(set, album.id))}
                      />
                    ))}
                  </div>
                )}
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}

interface AlbumBranchProps {
  album: AutoDjAlbum;
  open: boolean;
  onToggle(): void;
}

function AlbumBranch({ album, open, onToggle }: AlbumBranchProps) {
  const connection = useConnection();
  const { favorites, player } = useServices();
  const currentId = useStoreSelector(player, (state) => state.current?.id);
  const starred = useStoreSelector(favorites, (state) => state.favoriteIds);
  return (
    <div className="coll-album">
      <button type="button" className="coll-album-head" aria-expanded={open} onClick={onToggle}>
        <Cover src={coverUrl(connection, album.coverArt, 120, album.source)} className="coll-album-cover" />
        <span className="coll-text">
          <span className="coll-name">{album.name}</span>
          <span className="coll-meta">{countOf(album.songs.length, 'song')}</span>
        </span>
        {open ? <ChevronDown className="coll-chevron" /> : <ChevronRight className="coll-chevron" />}
      </button>
      {open && (
        <ul className="coll-songs">
          {album.songs.map((song) => {
            const isStarred = starred.has(song.id);
            return (
              <li key={song.id} className="coll-song">
                <button
                  type="button"
                  className={`coll-song-play ${song.id === currentId ? 'coll-current' : ''}`}
                  onClick={() => player.addToQueueAndPlay([song])}
                >
                  <span className="coll-song-title">{song.title}</span>
                  <span className="coll-song-time">{formatDuration(song.duration)}</span>
                </button>
                <button
                  type="button"
                  className={`coll-star ${isStarred ? 'coll-star-on' : ''}`}
                  aria-pressed={isStarred}
                  aria-label={isStarred ? 'Unstar song' : 'Star song'}
                  title="Favorite"
                  onClick={() => void favorites.toggleStarSong(song)}
                >
                  <Star fill={isStarred ? 'currentColor' : 'none'} />
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
