// The preset genres as a card grid on the radio screen's main page.

import { presetGenres } from '../../engine/radio';
import { stationCount } from './radio-text';

export const PRESETS_NOTE = 'Only a handful here? These are presets. Use search to find more stations.';

export function GenresSection({ onOpen }: { onOpen(genre: string): void }) {
  return (
    <section className="radio-section">
      <h2 className="radio-section-title">Genres</h2>
      <div className="radio-genres">
        {presetGenres().map(({ genre, count }) => (
          <button key={genre} type="button" className="radio-genre-card" onClick={() => onOpen(genre)}>
            <span className="radio-genre-name">{genre}</span>
            <span className="radio-genre-count">{stationCount(count)}</span>
          </button>
        ))}
      </div>
      <p className="radio-note">{PRESETS_NOTE}</p>
    </section>
  );
}
