// The favourite stations at the top of the radio screen.

import { Heart } from 'lucide-react';
import { useServices } from '../../hooks/context';
import type { Station } from '../../engine/types';
import { hostPart } from './radio-text';
import { StationRow } from './station-row';
import type { StationPlayer } from './use-station-player';

export function FavoritesSection({ favorites, player }: { favorites: Station[]; player: StationPlayer }) {
  const { radio } = useServices();
  return (
    <section className="radio-section">
      <h2 className="radio-section-title">
        <Heart /> Favorites
      </h2>
      {favorites.length === 0 ? (
        <p className="radio-note">Tap the ♥ on any station to keep it here.</p>
      ) : (
        <div className="radio-rows">
          {favorites.map((station) => (
            <StationRow
              key={station.id}
              name={station.name}
              subtitle={hostPart(station.url)}
              {...player.rowState(station.id)}
              favorite
              onTap={() => player.tap(station)}
              onHeart={() => {
                player.stopIfSelected(station.id);
                radio.removeFavorite(station.id);
              }}
            />
          ))}
        </div>
      )}
    </section>
  );
}
