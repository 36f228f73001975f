// What guests may do from their phones: how many songs each may have waiting, fair turns, and
// which controls the guest page offers.

import {
  guestRules,
  guestSongLimit,
  repeatWindowMin,
  stepGuestSongLimit,
  stepRepeatWindowMin,
} from '../../engine/guest-rules';
import type { GuestRemoveRule } from '../../engine/types';
import { Card, OptionPicker, Row, Stepper, SwitchRow } from './controls';
import type { GroupProps } from './groups';

const CONTROL_SWITCHES = [
  { key: 'guestSkip', label: 'Guests may skip', hint: 'Next, previous and seeking from a phone' },
  { key: 'guestPlayPause', label: 'Guests may play and pause', hint: 'The play button on the guest page' },
  { key: 'guestVolume', label: 'Guests may change the volume', hint: 'Volume slider and mute on the guest page' },
] as const;

const REMOVE_OPTIONS: ReadonlyArray<{ value: GuestRemoveRule; label: string }> = [
  { value: 'any', label: 'Any song' },
  { value: 'own', label: 'Own songs only' },
  { value: 'none', label: 'None' },
];

export function GuestRulesCard({ prefs, set }: GroupProps) {
  const limit = guestSongLimit(prefs);
  const rules = guestRules(prefs);
  const repeatWindow = repeatWindowMin(prefs);
  return (
    <Card title="Guests">
      <Row label="Songs per guest" hint="How many songs one phone may have waiting in the queue">
        <Stepper
          label="Songs per guest"
          value={limit === 0 ? 'No limit' : limit}
          onStep={(delta) => set('guestSongLimit', stepGuestSongLimit(prefs, delta))}
        />
      </Row>
      <SwitchRow
        label="Fair turns for guests"
        hint="Phones take turns: a guest's next song waits for every other guest's next song"
        on={rules.fairTurns}
        onChange={(on) => set('guestFairTurns', on)}
      />
      <Row label="No repeats within" hint="With fair turns, a song queued or played this recently is refused">
        <Stepper
          label="No repeats within"
          value={repeatWindow === 0 ? 'Off' : `${repeatWindow} min`}
          disabled={!rules.fairTurns}
          onStep={(delta) => set('guestRepeatWindowMin', stepRepeatWindowMin(prefs, delta))}
        />
      </Row>
      {CONTROL_SWITCHES.map((control) => (
        <SwitchRow
          key={control.key}
          label={control.label}
          hint={control.hint}
          on={prefs[control.key] !== false}
          onChange={(on) => set(control.key, on)}
        />
      ))}
      <Row label="Guests may remove" hint="Songs a phone may take out of the queue">
        <OptionPicker
          label="Guests may remove"
          options={REMOVE_OPTIONS}
          value={rules.remove}
          onChange={(value) => set('guestRemove', value)}
        />
      </Row>
    </Card>
  );
}
