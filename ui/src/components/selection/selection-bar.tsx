// The floating bar shown while songs are selected: the count, "Play Selected", "Add to
// Playlist" and "✕". It floats above the page in the page wrapper's overlay layer.

import { ListPlus, Play } from 'lucide-react';
import { createPortal } from 'react-dom';
import { usePage } from '../page/page-context';
import type { SongSelection } from './use-song-selection';
import './selection.css';

export function SelectionBar({ selection }: { selection: SongSelection }) {
  const { overlay } = usePage();
  if (selection.count === 0) return null;
  const bar = (
    <div className="selection-bar glass" role="toolbar" aria-label="Selected songs">
      <span className="selection-count">{selection.count} selected</span>
      <button type="button" className="selection-play" onClick={selection.playSelected}>
        <Play aria-hidden="true" />
        Play Selected
      </button>
      <button type="button" className="selection-add" onClick={selection.addSelected}>
        <ListPlus aria-hidden="true" />
        Add to Playlist
      </button>
      <button type="button" className="selection-clear" aria-label="Clear selection" onClick={selection.clear}>
        ✕
      </button>
    </div>
  );
  return overlay ? createPortal(bar, overlay) : bar;
}
