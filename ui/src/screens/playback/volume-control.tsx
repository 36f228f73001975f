// The bar's mute button and volume slider. The element's volume follows every slider change at
// once; the player's stored volume is set when the finger lifts (or at once without a drag).

import { Volume1, Volume2, VolumeX } from 'lucide-react';
import { useState, type CSSProperties } from 'react';
import { useServices } from '../../hooks/context';
import { useStoreSelector } from '../../hooks/store';
import { volumeLevel } from './bar-layout';

const LEVEL_ICONS = { muted: VolumeX, low: Volume1, high: Volume2 };

export function VolumeControl() {
  const { player } = useServices();
  const volume = useStoreSelector(player, (state) => state.volume);
  const muted = useStoreSelector(player, (state) => state.muted);
  const audio = useStoreSelector(player, (state) => state.audioRef);
  const [dragValue, setDragValue] = useState<number | null>(null);
  const shown = dragValue ?? (muted ? 0 : volume);
  const Icon = LEVEL_ICONS[volumeLevel(muted, volume)];

  const onChange = (value: number) => {
    audio.volume = value;
    if (dragValue !== null) setDragValue(value);
    else player.setVolume(value);
  };

  const onPointerUp = () => {
    if (dragValue === null) return;
    player.setVolume(dragValue);
    setDragValue(null);
  };

  return (
    <div className="np-volume">
      <button
        type="button"
        className="np-icon-button"
        title={muted ? 'Unmute' : 'Mute'}
        aria-label={muted ? 'Unmute' : 'Mute'}
        onClick={() => player.toggleMute()}
      >
        <Icon aria-hidden="true" />
      </button>
      <input
        type="range"
        className="jl-slider np-slider np-volume-slider"
        aria-label="Volume"
        min={0}
        max={1}
        step={0.01}
        value={shown}
        style={{ '--fill': `${shown * 100}%` } as CSSProperties}
        onPointerDown={() => setDragValue(shown)}
        onChange={(event) => onChange(Number(event.currentTarget.value))}
        onPointerUp={onPointerUp}
        onPointerCancel={() => setDragValue(null)}
      />
    </div>
  );
}
