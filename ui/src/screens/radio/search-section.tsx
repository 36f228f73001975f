// The station directory search: a tap-to-type field, the search button and the results.

import { Globe, LoaderCircle, Search } from 'lucide-react';
import type { ReactNode } from 'react';
import { useServices } from '../../hooks/context';
import { TextField } from '../../components/keyboard/text-field';
import { stationFromDirectory, type DirectoryStation } from '../../engine/radio';
import type { Station } from '../../engine/types';
import { directoryAddress, directorySubtitle, resultsLine } from './radio-text';
import { StationRow } from './station-row';
import type { StationPlayer } from './use-station-player';

export interface DirectorySearchState {
  /** The results of the last search, or null before any (and after "Clear"). */
  results: DirectoryStation[] | null;
  /** The text the results are for. */
  searched: string;
  searching: boolean;
  failed: boolean;
}

export interface SearchSectionProps {
  text: string;
  search: DirectorySearchState;
  active: boolean;
  onActivate(): void;
  onClear(): void;
  onSearch(): void;
  /** The on-screen keyboard, shown under the field while it is active. */
  keyboard: ReactNode;
  favorites: Station[];
  player: StationPlayer;
}

export function SearchSection({
  text,
  search,
  active,
  onActivate,
  onClear,
  onSearch,
  keyboard,
  favorites,
  player,
}: SearchSectionProps) {
  const { radio } = useServices();
  const favoriteIds = new Set(favorites.map((station) => station.id));
  const { results, searching, failed } = search;
  return (
    <section className="radio-section">
      <h2 className="radio-section-title">
        <Globe /> Search thousands of stations
      </h2>
      <div className="radio-search-row">
        <div className="radio-search-field" title="Tap to search RadioBrowser">
          <TextField
            value={text}
            caret={text.length}
            onSetCaret={() => undefined}
            active={active}
            onActivate={onActivate}
            placeholder="Search RadioBrowser — genre, city, vibe…"
            label="Tap to search RadioBrowser"
          />
          {text !== '' && (
            <button type="button" className="radio-link radio-clear" onClick={onClear}>
              Clear
            </button>
          )}
        </div>
        <button
          type="button"
          className="action-button radio-button radio-search-button"
          disabled={searching || text.trim() === ''}
          onClick={onSearch}
        >
          {searching ? <LoaderCircle className="radio-spin" /> : <Search />}
          Search
        </button>
      </div>
      {active && keyboard}
      {failed && <p className="radio-warning">RadioBrowser search failed. Check your internet connection.</p>}
      {results !== null && !searching && !failed && (
        results.length === 0 ? (
          <p className="radio-note">No working stations found for “{search.searched}”.</p>
        ) : (
          <>
            <p className="radio-note">{resultsLine(results.length)}</p>
            <div className="radio-rows">
              {results.map((entry, index) => {
                const id = entry.stationuuid ?? '';
                return (
                  <StationRow
                    key={id || index}
                    name={entry.name ?? ''}
                    subtitle={directorySubtitle(entry)}
                    {...player.rowState(id)}
                    favorite={favoriteIds.has(id)}
                    onTap={() => player.tap({ id, name: entry.name ?? '', url: directoryAddress(entry) })}
                    onHeart={() => radio.toggleFavorite(stationFromDirectory(entry))}
                  />
                );
              })}
            </div>
          </>
        )
      )}
    </section>
  );
}
