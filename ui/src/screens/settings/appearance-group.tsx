// The colours: accent, Rainbow mode, the Auto DJ colour, and the way back to the shipped scheme.

import { Plus } from 'lucide-react';
import type { CSSProperties } from 'react';
import { useServices } from '../../hooks/context';
import { COLOUR_PALETTE, ORIGINAL_COLOURS } from '../../engine/preferences';
import { Card, SwitchMark, SwitchRow } from './controls';
import type { GroupProps } from './groups';

interface SwatchesProps {
  value: string;
  onChange: (colour: string) => void;
  disabled: boolean;
  customLabel: string;
}

function sameColour(a: unknown, b: string): boolean {
  return typeof a === 'string' && a.toLowerCase() === b.toLowerCase();
}

/** The palette as round swatches, then a "+" that opens the free colour picker. */
function Swatches({ value, onChange, disabled, customLabel }: SwatchesProps) {
  const custom = !COLOUR_PALETTE.some((colour) => sameColour(value, colour.value));
  return (
    <div className={`settings-swatches${disabled ? ' settings-swatches-off' : ''}`}>
      {COLOUR_PALETTE.map((colour) => (
        <button
          key={colour.value}
          type="button"
          title={colour.name}
          aria-label={colour.name}
          aria-pressed={sameColour(value, colour.value)}
          disabled={disabled}
          className={sameColour(value, colour.value) ? 'settings-swatch settings-swatch-on' : 'settings-swatch'}
          style={{ background: colour.value }}
          onClick={() => onChange(colour.value)}
        />
      ))}
      <label
        title={customLabel}
        className={`settings-swatch settings-swatch-custom${custom ? ' settings-swatch-on' : ''}`}
        style={custom ? { background: value } : undefined}
      >
        <Plus aria-hidden="true" />
        <input
          type="color"
          aria-label={customLabel}
          disabled={disabled}
          value={/^#[0-9a-f]{6}$/i.test(value) ? value : '#2dd4bf'}
          onChange={(event) => onChange(event.target.value)}
        />
      </label>
    </div>
  );
}

export function AppearanceGroup({ prefs, set }: GroupProps) {
  const { prefs: store } = useServices();
  const rainbow = prefs.rainbowMode === true;
  const speed = Math.min(120, Math.max(5, Math.round(Number(prefs.rainbowSpeedSec) || 18)));
  return (
    <>
      <Card title="Accent colour" hint="Drives the whole jade ladder app-wide">
        <Swatches
          value={prefs.accentColor}
          disabled={rainbow}
          customLabel="Custom accent colour"
          onChange={(colour) => set('accentColor', colour)}
        />
      </Card>
      <Card title="Rainbow mode" hint="The accent colour slowly cycles through the hue wheel" tinted={rainbow}>
        <button
          type="button"
          role="switch"
          aria-checked={rainbow}
          aria-label="Rainbow mode"
          className={`settings-switch-row${rainbow ? ' settings-switch-row-on' : ''}`}
          onClick={() => set('rainbowMode', !rainbow)}
        >
          <span className="settings-rainbow-dot" aria-hidden="true" />
          <span className="settings-row-text">
            <span className="settings-row-label">{rainbow ? 'On' : 'Off'}</span>
          </span>
          <SwitchMark on={rainbow} />
        </button>
        {rainbow && (
          <div className="settings-slider">
            <span className="settings-row-label">Cycle speed</span>
            <div className="settings-slider-track">
              <span className="settings-hint">Fast</span>
              <input
                type="range"
                className="jl-slider"
                aria-label="Cycle speed"
                min={5}
                max={120}
                step={1}
                value={speed}
                style={{ '--fill': `${((speed - 5) / (120 - 5)) * 100}%` } as CSSProperties}
                onChange={(event) => set('rainbowSpeedSec', Number(event.target.value))}
              />
              <span className="settings-hint">Slow</span>
            </div>
            <p className="settings-hint">{speed}s per full cycle. Accent only, so the Auto DJ colour stays put.</p>
          </div>
        )}
      </Card>
      <Card title="Auto DJ colour" hint="The star and Auto DJ accents">
        <Swatches
          value={prefs.autoDjColor}
          disabled={prefs.djMatchesAccent === true}
          customLabel="Custom Auto DJ colour"
          onChange={(colour) => set('autoDjColor', colour)}
        />
        <SwitchRow
          label="Use the same colour as accent"
          on={prefs.djMatchesAccent === true}
          onChange={(on) => set('djMatchesAccent', on)}
        />
      </Card>
      <Card title="Reset" hint="Back to the shipped scheme">
        <button
          type="button"
          className="action-button settings-button"
          onClick={() => store.write({ ...store.read(), ...ORIGINAL_COLOURS })}
        >
          Reset colours to the original scheme
        </button>
      </Card>
    </>
  );
}
