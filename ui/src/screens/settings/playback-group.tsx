// Crossfade between songs and its length.

import { effectiveCrossfadeSec, stepCrossfadeSec } from '../../engine/preferences';
import { Card, Row, Stepper, SwitchRow } from './controls';
import type { GroupProps } from './groups';

export function PlaybackGroup({ prefs, set }: GroupProps) {
  return (
    <Card tinted={prefs.crossfade}>
      <SwitchRow
        label="Crossfade between songs"
        hint="Smoothly blend the end of a song into the next one (Auto DJ)"
        on={prefs.crossfade}
        onChange={(on) => set('crossfade', on)}
      />
      <Row label="Crossfade time" hint="Fade length between songs">
        <Stepper
          label="Crossfade time"
          value={`${effectiveCrossfadeSec(prefs.crossfadeSec)}s`}
          disabled={!prefs.crossfade}
          onStep={(delta) => set('crossfadeSec', stepCrossfadeSec(prefs.crossfadeSec, delta))}
        />
      </Row>
      <p className="settings-note">
        Crossfade applies to Auto DJ hand-offs. Turning it off keeps the hard cut between songs.
      </p>
    </Card>
  );
}
