// The artist of the day: a wide banner over the artist's picture with a short biography.

import { Sparkles, UserRound } from 'lucide-react';
import { useConnection, useNavigation } from '../../hooks/context';
import { Cover, coverUrl } from '../../components/cover';
import type { FeaturedArtist } from './home-picks';

export function FeaturedArtistBanner({ featured }: { featured: FeaturedArtist }) {
  const connection = useConnection();
  const { openArtist } = useNavigation();
  const { artist, bio } = featured;
  const picture = coverUrl(connection, artist.id, 900, artist.source);
  return (
    <section className="home-banner" aria-label="Featured Artist">
      {picture && <div className="home-banner-picture" style={{ backgroundImage: `url(${JSON.stringify(picture)})` }} />}
      <div className="home-banner-shade" />
      <div className="home-banner-content">
        <p className="home-caption">
          <Sparkles aria-hidden="true" />
          Featured Artist
        </p>
        <h2 className="home-banner-name">{artist.name}</h2>
        {bio && <p className="home-banner-bio">{bio}</p>}
        <button type="button" className="home-banner-button" onClick={() => openArtist(artist)}>
          View Artist
        </button>
      </div>
      <Cover src={picture} className="home-banner-portrait" fallback={UserRound} />
    </section>
  );
}
