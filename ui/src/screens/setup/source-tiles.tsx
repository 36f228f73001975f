// The three source tiles of the setup card: server, local folder or both.

import { Check, HardDrive, Layers, Server } from 'lucide-react';
import type { SourceChoiceKind } from '../../engine/sources/connect';
import { SOURCE_TILES } from './setup-form';

const ICONS = { navidrome: Server, local: HardDrive, both: Layers } as const;

export interface SourceTilesProps {
  source: SourceChoiceKind;
  onChoose(source: SourceChoiceKind): void;
}

export function SourceTiles({ source, onChoose }: SourceTilesProps) {
  return (
    <div className="setup-tiles" role="radiogroup" aria-label="Music source">
      {SOURCE_TILES.map((tile) => {
        const Icon = ICONS[tile.source];
        const chosen = tile.source === source;
        return (
          <button
            key={tile.source}
            type="button"
            role="radio"
            aria-checked={chosen}
            className={`setup-tile ${chosen ? 'setup-tile-chosen' : ''}`}
            onClick={() => onChoose(tile.source)}
          >
            {chosen && (
              <span className="setup-tile-check" aria-hidden="true">
                <Check />
              </span>
            )}
            <Icon className="setup-tile-icon" aria-hidden="true" />
            <span className="setup-tile-title">{tile.title}</span>
            <span className="setup-tile-hint">{tile.hint}</span>
          </button>
        );
      })}
    </div>
  );
}
