// The landing tab: the artist and album of the day among the starred ones, then the albums
// played most and most recently on this kiosk; until there is any of that, what will appear.

import { Clock3, Disc3, Flame } from 'lucide-react';
import { useNavigation } from '../../hooks/context';
import { EmptyHome } from './empty-home';
import { FeaturedArtistBanner } from './featured-artist-banner';
import { HistoryRow } from './history-row';
import { SpotlightAlbumCard } from './spotlight-album-card';
import { useFeaturedPicks, useHistoryRows } from './use-home-data';
import './home.css';

export function HomeScreen() {
  const { navigate } = useNavigation();
  const picks = useFeaturedPicks();
  const { popular, recent } = useHistoryRows();
  const empty = picks.loaded && !picks.artist && !picks.album && popular.length === 0 && recent.length === 0;
  return (
    <div className="home">
      {empty && <EmptyHome />}
      {picks.artist && <FeaturedArtistBanner featured={picks.artist} />}
      {picks.album && <SpotlightAlbumCard spotlight={picks.album} />}
      {popular.length > 0 && (
        <HistoryRow
          title="Popular"
          icon={Flame}
          albums={popular}
          action={
            <button type="button" className="text-action home-row-action" onClick={() => navigate('albums')}>
              Browse all
            </button>
          }
        />
      )}
      {recent.length > 0 && <HistoryRow title="Recently Played" icon={Clock3} albums={recent} />}
      {!picks.loaded && (
        <p className="home-loading">
          <Disc3 className="home-spin" aria-hidden="true" />
          {' Curating your library…'}
        </p>
      )}
    </div>
  );
}
