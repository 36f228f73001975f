// Screensaver settings: on/off, idle time in a chosen unit, style and what it shows.

import { useState } from 'react';
import { idleUnitFor, stepIdleSec, type IdleUnit } from '../../engine/preferences';
import type { VisualizerStyle } from '../../engine/types';
import { Card, OptionPicker, Row, Stepper, SwitchRow } from './controls';
import type { GroupProps } from './groups';

const UNITS: ReadonlyArray<{ value: `${IdleUnit}`; label: string }> = [
  { value: '1', label: 'Sec' },
  { value: '60', label: 'Min' },
  { value: '3600', label: 'Hrs' },
];

const STYLES: ReadonlyArray<{ value: VisualizerStyle; label: string }> = [
  { value: 'bars', label: 'Bars' },
  { value: 'aurora', label: 'Aurora' },
  { value: 'rings', label: 'Rings' },
  { value: 'wave', label: 'Wave' },
];

/** The idle time as shown in a unit: rounded, at least 1. */
function idleInUnit(seconds: number, unit: IdleUnit): number {
  return Math.max(1, Math.round(seconds / unit));
}

export function VisualizerGroup({ prefs, set }: GroupProps) {
  const idleSec = prefs.visualizerIdleSec;
  const [unit, setUnit] = useState<IdleUnit>(() => idleUnitFor(idleSec));
  const style = STYLES.some((s) => s.value === prefs.visualizerStyle) ? prefs.visualizerStyle : 'bars';
  return (
    <>
      <Card tinted={prefs.visualizer}>
        <SwitchRow
          label="Visualizer screensaver"
          hint="Ambient animated visualizer when the kiosk sits idle"
          on={prefs.visualizer}
          onChange={(on) => set('visualizer', on)}
        />
        <Row label="Idle timer" hint="How long before the screensaver appears">
          <Stepper
            label="Idle timer"
            value={idleInUnit(idleSec, unit)}
            onStep={(delta) => set('visualizerIdleSec', stepIdleSec(idleSec, unit, delta))}
          />
        </Row>
        <OptionPicker
          label="Idle timer unit"
          options={UNITS}
          value={`${unit}`}
          onChange={(value) => setUnit(Number(value) as IdleUnit)}
        />
      </Card>
      <Card title="Style" hint="Visualizer look when the kiosk sits idle">
        <OptionPicker
          label="Style"
          options={STYLES}
          value={style}
          columns={2}
          onChange={(value) => set('visualizerStyle', value)}
        />
        <SwitchRow
          label="Music-reactive (FFT)"
          hint="Visuals follow the real audio where supported; off = gentle position-based motion"
          on={prefs.visualizerFFT}
          onChange={(on) => set('visualizerFFT', on)}
        />
        <SwitchRow
          label="Show lyrics"
          hint="Song lyrics beside the album art on the screensaver"
          on={prefs.visualizerLyrics}
          onChange={(on) => set('visualizerLyrics', on)}
        />
        <SwitchRow
          label="Clear space behind lyrics"
          hint="Keep the animation out from under the words; off = lyrics right on the visuals"
          on={prefs.visualizerLyricsScrim}
          onChange={(on) => set('visualizerLyricsScrim', on)}
        />
      </Card>
    </>
  );
}
