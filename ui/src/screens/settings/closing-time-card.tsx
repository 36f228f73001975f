// The venue's closing time: on or off, and the time of day in steps of 15 minutes.

import { clockText, closingMinutes, stepClosingTime } from '../../engine/closing-time';
import { Card, Row, Stepper, SwitchRow } from './controls';
import type { GroupProps } from './groups';

export function ClosingTimeCard({ prefs, set }: GroupProps) {
  const on = prefs.closingTimeOn === true;
  return (
    <Card title="Venue">
      <SwitchRow
        label="Closing time"
        hint="The song playing then ends and nothing further starts; guests' late songs are refused"
        on={on}
        onChange={(value) => set('closingTimeOn', value)}
      />
      <Row label="Closes at" hint="Local time; a time after midnight means that night">
        <Stepper
          label="Closes at"
          value={clockText(closingMinutes(prefs))}
          disabled={!on}
          onStep={(delta) => set('closingTime', stepClosingTime(prefs, delta))}
        />
      </Row>
    </Card>
  );
}
