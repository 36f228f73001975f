// Whole features on and off, the rules for guests on their phones, and the closing time.

import { ClosingTimeCard } from './closing-time-card';
import { Card, SwitchRow } from './controls';
import { FEATURE_SWITCHES, type GroupProps } from './groups';
import { GuestRulesCard } from './guest-rules-card';

export function FeaturesGroup({ prefs, set }: GroupProps) {
  return (
    <>
      <Card>
        {FEATURE_SWITCHES.map((feature) => (
          <SwitchRow
            key={feature.key}
            label={feature.label}
            hint={feature.hint}
            on={Boolean(prefs[feature.key])}
            onChange={(on) => set(feature.key, on)}
          />
        ))}
      </Card>
      <GuestRulesCard prefs={prefs} set={set} />
      <ClosingTimeCard prefs={prefs} set={set} />
    </>
  );
}
