// Whole features on and off.

import { Card, SwitchRow } from './controls';
import { FEATURE_SWITCHES, type GroupProps } from './groups';

export function FeaturesGroup({ prefs, set }: GroupProps) {
  return (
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
  );
}
