// The bar's seek row: elapsed time, the seek slider and the duration. The slider's thumb, its
// fill and the elapsed text follow the audio element on every display frame through refs, so
// playback progress never re-renders the bar.

import { useEffect, useRef, type PointerEvent } from 'react';
import { useServices } from '../../hooks/context';
import { useStoreSelector } from '../../hooks/store';
import { formatTime } from '../../components/time-format';
import { elapsedSeconds, seekMax, seekSettled, seekValue, type PendingSeek } from './seek-state';

export interface SeekRowProps {
  /** There is a current song to seek in. */
  enabled: boolean;
  /** Coin-op lock: the slider is dimmed and ignores touches. */
  locked: boolean;
}

export function SeekRow({ enabled, locked }: SeekRowProps) {
  const { player, clock } = useServices();
  const duration = useStoreSelector(player, (state) => state.duration);
  const audio = useStoreSelector(player, (state) => state.audioRef);
  const sliderRef = useRef<HTMLInputElement>(null);
  const elapsedRef = useRef<HTMLSpanElement>(null);
  const pending = useRef<PendingSeek | null>(null);
  const dragging = useRef(false);
  const durationRef = useRef(duration);
  durationRef.current = duration;

  useEffect(() => {
    let frame = 0;
    let shownText = '';
    let shownValue = Number.NaN;
    const paint = () => {
      frame = requestAnimationFrame(paint);
      const slider = sliderRef.current;
      const elapsed = elapsedRef.current;
      if (!slider || !elapsed) return;
      const position = audio.currentTime;
      const held = pending.current;
      if (held && !dragging.current && seekSettled(held, position, clock.now())) pending.current = null;
      const max = seekMax(durationRef.current);
      const value = seekValue(pending.current, position, durationRef.current);
      if (value !== shownValue) {
        shownValue = value;
        // The browser moves the thumb itself under the finger.
        if (!dragging.current) slider.value = String(value);
        slider.style.setProperty('--fill', `${(value / max) * 100}%`);
      }
      const text = formatTime(elapsedSeconds(pending.current, position, durationRef.current));
      if (text !== shownText) {
        shownText = text;
        elapsed.textContent = text;
      }
    };
    paint();
    return () => cancelAnimationFrame(frame);
  }, [audio, clock]);

  const usable = enabled && !locked;

  const onPointerDown = (event: PointerEvent<HTMLInputElement>) => {
    if (!usable) return;
    dragging.current = true;
    pending.current = { value: audio.currentTime, releasedAt: null };
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // A pointer the page no longer knows: the release still arrives on the slider.
    }
  };

  const onChange = (slider: HTMLInputElement) => {
    const value = Number(slider.value);
    if (!usable) {
      slider.value = String(seekValue(pending.current, audio.currentTime, duration));
      return;
    }
    if (dragging.current && pending.current) pending.current = { ...pending.current, value };
    else if (!pending.current) player.seek(value);
  };

  const onPointerUp = () => {
    if (!dragging.current || !pending.current) return;
    dragging.current = false;
    pending.current = { ...pending.current, releasedAt: clock.now() };
    player.seek(pending.current.value);
  };

  const onPointerCancel = () => {
    dragging.current = false;
    pending.current = null;
  };

  const className = ['np-seek', !enabled || locked ? 'np-seek-dim' : '', locked ? 'np-seek-locked' : '']
    .filter(Boolean)
    .join(' ');
  return (
    <div className="np-seek-row">
      <span className="np-time np-time-elapsed" ref={elapsedRef}>
        0:00
      </span>
      <span className={className} title={locked ? 'Seek locked in coin-op mode' : 'Seek'}>
        <input
          ref={sliderRef}
          type="range"
          className="jl-slider np-slider"
          aria-label="Seek"
          min={0}
          max={seekMax(duration)}
          step={0.1}
          defaultValue={0}
          disabled={!enabled}
          aria-disabled={!usable}
          tabIndex={locked ? -1 : undefined}
          onPointerDown={onPointerDown}
          onChange={(event) => onChange(event.currentTarget)}
          onPointerUp={onPointerUp}
          onPointerCancel={onPointerCancel}
        />
      </span>
      <span className="np-time np-time-total">{formatTime(duration)}</span>
    </div>
  );
}
