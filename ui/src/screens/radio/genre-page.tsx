// One preset genre's stations, with a shortcut to search the directory for the genre and
// type-ahead over the station names.

import { ChevronLeft, Search } from 'lucide-react';
import { useMemo, useRef } from 'react';
import { useServices } from '../../hooks/context';
import { TypeAheadPill } from '../../components/letter-rail/type-ahead-pill';
import { usePage } from '../../components/page/page-context';
import { useTypeAhead } from '../../components/letter-rail/use-type-ahead';
import { PRESET_STATIONS } from '../../engine/radio';
import type { Station } from '../../engine/types';
import { PRESETS_NOTE } from './genres-section';
import { hostPart, stationCount } from './radio-text';
import { StationRow } from './station-row';
import type { StationPlayer } from './use-station-player';

export interface GenrePageProps {
  genre: string;
  onBack(): void;
  onSearchAll(): void;
  favorites: Station[];
  player: StationPlayer;
  /** Type-ahead pauses while a text field takes the keys. */
}

export function GenrePage({ genre, onBack, onSearchAll, favorites, player }: GenrePageProps) {
  const { radio } = useServices();
  const { hidden } = usePage();
  const pageRef = useRef<HTMLDivElement>(null);
  const rows = useRef<(HTMLDivElement | null)[]>([]);
  const stations = useMemo(() => PRESET_STATIONS.filter((station) => station.genre === genre), [genre]);
  const favoriteIds = new Set(favorites.map((station) => station.id));
  const typed = useTypeAhead({
    pageRef,
    items: stations,
    nameOf: (station) => station.name,
    onJump: (index) => rows.current[index]?.scrollIntoView({ behavior: 'smooth', block: 'center' }),
    enabled: !hidden,
  });

  return (
    <div className="radio-genre-page" ref={pageRef}>
      <TypeAheadPill buffer={typed} />
      <div className="radio-back-bar">
        <button type="button" className="action-button radio-button radio-back" onClick={onBack}>
          <ChevronLeft /> Back
        </button>
      </div>
      <p className="radio-caption">Genre</p>
      <h2 className="radio-genre-title">{genre}</h2>
      <p className="radio-note">{stationCount(stations.length)}</p>
      <button type="button" className="action-button radio-button radio-search-all" onClick={onSearchAll}>
        <Search /> Search all {genre} stations
      </button>
      <div className="radio-rows">
        {stations.map((station, index) => (
          <StationRow
            key={station.id}
            ref={(element) => {
              rows.current[index] = element;
            }}
            name={station.name}
            subtitle={hostPart(station.url)}
            {...player.rowState(station.id)}
            favorite={favoriteIds.has(station.id)}
            onTap={() => player.tap(station)}
            onHeart={() => radio.toggleFavorite(station)}
          />
        ))}
      </div>
      <p className="radio-note">{PRESETS_NOTE}</p>
    </div>
  );
}
