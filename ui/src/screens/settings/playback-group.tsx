// Crossfade between songs and its length; even loudness and its pre-amp.

import { formatDb, stepPreampDb, effectivePreampDb, loudnessModeOf } from '../../engine/loudness';
import { effectiveCrossfadeSec, stepCrossfadeSec } from '../../engine/preferences';
import type { LoudnessMode } from '../../engine/types';
import { Card, OptionPicker, Row, Stepper, SwitchRow } from './controls';
import type { GroupProps } from './groups';

const LOUDNESS_OPTIONS: ReadonlyArray<{ value: LoudnessMode; label: string }> = [
  { value: 'off', label: 'Off' },
  { value: 'track', label: 'Track' },
  { value: 'album', label: 'Album' },
];

export function PlaybackGroup({ prefs, set }: GroupProps) {
  const loudness = loudnessModeOf(prefs);
  return (
    <>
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
      <Card
        title="Even loudness"
        hint="Plays every song at about the same loudness, from its ReplayGain tags or the library's own measurement"
        tinted={loudness !== 'off'}
      >
        <OptionPicker label="Even loudness" options={LOUDNESS_OPTIONS} value={loudness} onChange={(mode) => set('loudnessMode', mode)} />
        <Row label="Pre-amp" hint="Added to every corrected song; peaks are never pushed past full scale">
          <Stepper
            label="Pre-amp"
            value={formatDb(effectivePreampDb(prefs.loudnessPreampDb))}
            disabled={loudness === 'off'}
            onStep={(delta) => set('loudnessPreampDb', stepPreampDb(prefs.loudnessPreampDb, delta))}
          />
        </Row>
        <p className="settings-note">
          Album keeps the loudness steps within an album while it plays in order; other songs use their own gain.
        </p>
      </Card>
    </>
  );
}
