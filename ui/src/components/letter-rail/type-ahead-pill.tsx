// The sticky "Jumping to: …" pill shown at the top of a list while type-ahead has a buffer.

import './letter-rail.css';

export function TypeAheadPill({ buffer }: { buffer: string }) {
  if (!buffer) return null;
  return (
    <div className="typeahead-pill-row" aria-live="polite">
      <span className="typeahead-pill glass">Jumping to: {buffer}</span>
    </div>
  );
}
