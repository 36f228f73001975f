// The operator's own stations: the add-station form and the list.

import { Plus, X } from 'lucide-react';
import type { ReactNode } from 'react';
import { useServices } from '../../hooks/context';
import { TextField } from '../../components/keyboard/text-field';
import { CUSTOM_GENRE } from '../../engine/radio';
import type { Station } from '../../engine/types';
import type { RadioField } from './radio-text';
import { withoutScheme } from './radio-text';
import { StationRow } from './station-row';
import type { StationPlayer } from './use-station-player';

export interface StationForm {
  open: boolean;
  name: string;
  address: string;
}

export interface MyStationsSectionProps {
  form: StationForm;
  onToggleForm(): void;
  active: RadioField | null;
  onActivate(field: 'name' | 'address'): void;
  /** Whether the typed address may be saved. */
  canSave: boolean;
  onSave(): void;
  keyboard: ReactNode;
  custom: Station[];
  favorites: Station[];
  player: StationPlayer;
}

export function MyStationsSection({
  form,
  onToggleForm,
  active,
  onActivate,
  canSave,
  onSave,
  keyboard,
  custom,
  favorites,
  player,
}: MyStationsSectionProps) {
  const { radio } = useServices();
  const favoriteIds = new Set(favorites.map((station) => station.id));
  return (
    <section className="radio-section">
      <div className="radio-section-head">
        <h2 className="radio-section-title">
          <Plus /> My Stations
        </h2>
        <button type="button" className="radio-link radio-add-toggle" onClick={onToggleForm}>
          {form.open ? (
            <>
              <X /> Cancel
            </>
          ) : (
            <>
              <Plus /> Add station
            </>
          )}
        </button>
      </div>
      {form.open && (
        <div className="radio-form">
          <TextField
            value={form.name}
            caret={form.name.length}
            onSetCaret={() => undefined}
            active={active === 'name'}
            onActivate={() => onActivate('name')}
            placeholder="Station name (optional)"
            label="Station name"
          />
          <TextField
            value={form.address}
            caret={form.address.length}
            onSetCaret={() => undefined}
            active={active === 'address'}
            onActivate={() => onActivate('address')}
            placeholder="Stream URL — https://… (MP3/AAC)"
            label="Stream URL"
          />
          {(active === 'name' || active === 'address') && keyboard}
          <button type="button" className="action-button radio-button radio-save" disabled={!canSave} onClick={onSave}>
            Save &amp; play
          </button>
        </div>
      )}
      {custom.length === 0 ? (
        <p className="radio-note">No custom stations yet. Add your own stream above.</p>
      ) : (
        <div className="radio-rows">
          {custom.map((station) => (
            <StationRow
              key={station.id}
              name={station.name}
              subtitle={withoutScheme(station.url)}
              {...player.rowState(station.id)}
              favorite={favoriteIds.has(station.id)}
              onTap={() => player.tap(station)}
              onHeart={() => radio.toggleFavorite({ ...station, genre: CUSTOM_GENRE })}
              onRemove={() => {
                player.stopIfSelected(station.id);
                radio.removeCustom(station.id);
              }}
            />
          ))}
        </div>
      )}
    </section>
  );
}
