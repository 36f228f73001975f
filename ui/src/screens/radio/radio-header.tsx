// The radio screen's title and its status line: the selected station live, reconnecting or failed.

import { LoaderCircle, Radio } from 'lucide-react';
import type { StationPlayer } from './use-station-player';

export function RadioHeader({ station, error, reconnecting }: Pick<StationPlayer, 'station' | 'error' | 'reconnecting'>) {
  let status;
  if (!station) status = 'Tap a genre to open its stations';
  else if (error) status = <span className="radio-status-error">{error}</span>;
  else if (reconnecting) {
    status = (
      <>
        <LoaderCircle className="radio-spin radio-status-spin" /> Reconnecting…
      </>
    );
  } else {
    status = (
      <>
        ● LIVE — <span className="radio-status-name">{station.name}</span>
      </>
    );
  }
  return (
    <header className="radio-header">
      <span className="radio-header-icon">
        <Radio />
      </span>
      <div>
        <h1 className="radio-title">Internet Radio</h1>
        <p className="radio-status" aria-live="polite">
          {status}
        </p>
      </div>
    </header>
  );
}
