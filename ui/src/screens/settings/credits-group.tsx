// Coin-op credits: the acceptor's pulse key, the exchange rates, the counters and Free Play.

import { useState } from 'react';
import { useServices } from '../../hooks/context';
import { useStoreSelector } from '../../hooks/store';
import { normalisePulseKey, stepAtLeastOne } from '../../engine/preferences';
import { Card, Row, Stepper, SwitchRow } from './controls';
import type { GroupProps } from './groups';

const PULSE_KEY_MAX = 8;

export function CreditsGroup({ prefs, set }: GroupProps) {
  const { credits, operatorGate } = useServices();
  const state = useStoreSelector(credits, (view) => view.credits);
  // The field keeps what is typed; the stored key is its trimmed form ("F12" when empty).
  const [typed, setTyped] = useState<string | null>(null);
  const stored = typeof prefs.creditPulseKey === 'string' ? prefs.creditPulseKey : 'F12';
  return (
    <>
      <Card title="Credit system" hint="Coin-op song credits. Coin/bill pulses mint credits, songs spend them">
        <Row label="Pulse key" hint="USB coin adapter key. Each press mints credits (e.g. F12)">
          <input
            className="settings-key-input"
            aria-label="Coin pulse key"
            maxLength={PULSE_KEY_MAX}
            spellCheck={false}
            autoComplete="off"
            value={typed ?? stored}
            onChange={(event) => {
              const text = event.target.value.slice(0, PULSE_KEY_MAX);
              setTyped(text);
              set('creditPulseKey', normalisePulseKey(text));
            }}
            onBlur={() => setTyped(null)}
          />
        </Row>
        <Row label="Credits per pulse" hint="A $1 bill pulse = 4 credits">
          <Stepper
            label="Credits per pulse"
            value={stepAtLeastOne(prefs.creditCreditsPerPulse, 0)}
            onStep={(delta) => set('creditCreditsPerPulse', stepAtLeastOne(prefs.creditCreditsPerPulse, delta))}
          />
        </Row>
        <Row label="Songs per credit" hint="1 = pay per song; 3 = 3 songs">
          <Stepper
            label="Songs per credit"
            value={stepAtLeastOne(prefs.creditSongsPerCredit, 0)}
            onStep={(delta) => set('creditSongsPerCredit', stepAtLeastOne(prefs.creditSongsPerCredit, delta))}
          />
        </Row>
        <p className="settings-stats">
          {state.coins} coins · {state.songs} songs played
        </p>
        {!state.integrity && <p className="settings-warn">State file integrity issue. Bank reset, coins kept</p>}
        <button
          type="button"
          className="action-button settings-button"
          onClick={() => void operatorGate.request(() => credits.resetBank())}
        >
          Reset bank
        </button>
      </Card>
      <Card tinted={prefs.creditFreePlay === true}>
        <SwitchRow
          label="Free Play"
          hint={'Everything plays without coins (badge shows "Free Play")'}
          on={prefs.creditFreePlay === true}
          onChange={(on) => set('creditFreePlay', on)}
        />
        <p className="settings-note">
          Radio streams are never credit-gated. Free Play keeps the coin hardware live but stops it charging songs.
        </p>
      </Card>
    </>
  );
}
