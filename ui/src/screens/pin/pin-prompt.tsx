// The PIN asked before an operator action (Options, the credit reset, leaving full screen).

import { useState, useSyncExternalStore } from 'react';
import { useServices } from '../../hooks/context';
import { pinMessage } from '../../engine/operator-pin';
import { PinDialog } from './pin-dialog';

export function PinPrompt() {
  const { operatorGate: gate } = useServices();
  const { asking, answer } = useSyncExternalStore(gate.subscribe, gate.getState);
  const [failure, setFailure] = useState('');
  if (!asking) return null;
  const submit = async (pin: string) => {
    setFailure('');
    await gate.submit(pin).catch(() => setFailure('Could not check the PIN. Try again.'));
  };
  return (
    <PinDialog
      title="Operator PIN"
      lead="Enter the PIN to continue."
      message={failure || pinMessage(answer)}
      onSubmit={submit}
      onCancel={() => {
        setFailure('');
        gate.cancel();
      }}
    />
  );
}
