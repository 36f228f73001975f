// The Options card that sets, changes or removes the operator PIN (inside the shell only: the
// PIN lives there).

import { useEffect, useState } from 'react';
import { useServices } from '../../hooks/context';
import { pinMessage, type PinAnswer } from '../../engine/operator-pin';
import { Card, ResultLine } from './controls';
import { CHANGE_TITLES, advanceChange, startChange, type ChangeState } from '../pin/pin-entry';
import { PinDialog } from '../pin/pin-dialog';

type Flow = { kind: 'change'; state: ChangeState } | { kind: 'remove'; message: string };

function refusal(answer: PinAnswer): string {
  return pinMessage(answer) || 'The PIN was not accepted.';
}

export function PinCard() {
  const { operatorGate: gate } = useServices();
  const pin = gate.pin;
  const [hasPin, setHasPin] = useState<boolean | null>(null);
  const [flow, setFlow] = useState<Flow | null>(null);
  const [result, setResult] = useState<{ ok: boolean; message: string } | null>(null);

  useEffect(() => {
    let live = true;
    void pin.status().then((status) => live && setHasPin(status.set));
    return () => {
      live = false;
    };
  }, [pin]);

  const finish = (ok: boolean, message: string, set?: boolean) => {
    setFlow(null);
    setResult({ ok, message });
    if (set !== undefined) setHasPin(set);
  };

  const submitChange = async (state: ChangeState, digits: string) => {
    if (state.step === 'current') {
      const answer = await pin.check(digits).catch(() => null);
      if (!answer?.ok) {
        setFlow({ kind: 'change', state: { ...state, message: answer ? refusal(answer) : 'Could not check the PIN.' } });
        return;
      }
    }
    const { state: next, done } = advanceChange(state, digits);
    if (done === undefined) {
      setFlow({ kind: 'change', state: next });
      return;
    }
    try {
      const answer = await pin.set(next.current, done);
      if (answer.ok) finish(true, 'PIN saved. It is asked before Options, the credit reset and leaving full screen.', true);
      else finish(false, refusal(answer));
    } catch (error) {
      finish(false, `Could not save the PIN: ${error instanceof Error ? error.message : String(error)}`);
    }
  };

  const submitRemove = async (digits: string) => {
    const answer = await pin.clear(digits).catch(() => null);
    if (answer?.ok) finish(true, 'PIN removed. Options are open to anyone at the screen.', false);
    else setFlow({ kind: 'remove', message: answer ? refusal(answer) : 'Could not remove the PIN.' });
  };

  return (
    <Card
      title="Operator PIN"
      hint="Asked before Options, the credit reset and leaving full screen. Five wrong tries lock it for a minute."
    >
      <div className="pin-card-actions">
        <button
          type="button"
          className="action-button settings-button"
          disabled={hasPin === null}
          onClick={() => {
            setResult(null);
            setFlow({ kind: 'change', state: startChange(hasPin === true) });
          }}
        >
          {hasPin ? 'Change PIN' : 'Set PIN'}
        </button>
        {hasPin && (
          <button
            type="button"
            className="action-button settings-button"
            onClick={() => {
              setResult(null);
              setFlow({ kind: 'remove', message: '' });
            }}
          >
            Remove PIN
          </button>
        )}
      </div>
      {result && <ResultLine ok={result.ok}>{result.message}</ResultLine>}
      {flow?.kind === 'change' && (
        <PinDialog
          title={CHANGE_TITLES[flow.state.step]}
          message={flow.state.message}
          onSubmit={(digits) => submitChange(flow.state, digits)}
          onCancel={() => setFlow(null)}
        />
      )}
      {flow?.kind === 'remove' && (
        <PinDialog
          title="Enter the current PIN"
          lead="The PIN is removed once it is confirmed."
          message={flow.message}
          onSubmit={submitRemove}
          onCancel={() => setFlow(null)}
        />
      )}
    </Card>
  );
}
