// One station in any of the radio screen's lists: the tap area that plays or stops it, its
// favourite heart and, for the operator's own stations, a trash button.

import { Heart, LoaderCircle, Radio, Square, Trash2 } from 'lucide-react';
import type { Ref } from 'react';

export interface StationRowProps {
  name: string;
  subtitle: string;
  /** The player has this station. */
  selected: boolean;
  /** The player reports a stream error (applies only when selected). */
  error: boolean;
  reconnecting: boolean;
  favorite: boolean;
  onTap(): void;
  onHeart(): void;
  /** Custom stations only. */
  onRemove?(): void;
  ref?: Ref<HTMLDivElement>;
}

function StationIcon({ selected, error, reconnecting }: Pick<StationRowProps, 'selected' | 'error' | 'reconnecting'>) {
  if (selected && error) return <Radio className="radio-icon-error" />;
  if (selected && reconnecting) return <LoaderCircle className="radio-spin" />;
  if (selected) {
    return (
      <span className="eq-bars radio-eq" aria-hidden="true">
        <span />
        <span />
        <span />
      </span>
    );
  }
  return <Radio className="radio-icon-dim" />;
}

export function StationRow({
  name,
  subtitle,
  selected,
  error,
  reconnecting,
  favorite,
  onTap,
  onHeart,
  onRemove,
  ref,
}: StationRowProps) {
  return (
    <div ref={ref} className={`radio-row ${selected ? 'radio-row-selected' : ''}`}>
      <button type="button" className="radio-row-main" onClick={onTap} aria-current={selected || undefined}>
        <span className="radio-row-tile">
          <StationIcon selected={selected} error={error} reconnecting={reconnecting} />
        </span>
        <span className="radio-row-text">
          <span className="radio-row-name">{name}</span>
          <span className="radio-row-sub">{subtitle}</span>
        </span>
        {selected && !error && (
          <span className="radio-row-stop">
            <Square /> Stop
          </span>
        )}
      </button>
      <button
        type="button"
        className={`radio-row-btn radio-heart ${favorite ? 'radio-heart-on' : ''}`}
        title={favorite ? 'Remove from favorites' : 'Add to favorites'}
        aria-label={favorite ? 'Remove from favorites' : 'Add to favorites'}
        aria-pressed={favorite}
        onClick={onHeart}
      >
        <Heart fill={favorite ? 'currentColor' : 'none'} />
      </button>
      {onRemove && (
        <button
          type="button"
          className="radio-row-btn radio-trash"
          title="Remove station"
          aria-label="Remove station"
          onClick={onRemove}
        >
          <Trash2 />
        </button>
      )}
    </div>
  );
}
