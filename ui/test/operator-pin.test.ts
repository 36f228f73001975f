import { describe, expect, it } from 'vitest';
import {
  NO_PIN,
  OperatorGate,
  OperatorPin,
  isValidPin,
  pinMessage,
  readPinAnswer,
  type PinAnswer,
} from '../src/engine/operator-pin';
import { fakeBridge } from './frame/fake-bridge';
import { noShell } from './player-fakes';

const answer = (patch: Partial<PinAnswer>): PinAnswer => ({ ok: false, set: true, lockedSeconds: 0, triesLeft: 5, ...patch });

/** A shell whose PIN is "2468" (or none), answering checks without a lock. */
function shellWithPin(pin: string | null, statusFails = false) {
  return fakeBridge({
    operator_pin_status: () => {
      if (statusFails) throw new Error('unknown command: operator_pin_status');
      return { set: pin !== null, lockedSeconds: 0, triesLeft: 5 };
    },
    operator_pin_check: (args) => ({ ok: pin === null || args?.pin === pin, set: pin !== null, lockedSeconds: 0, triesLeft: 4 }),
  });
}

describe('operator PIN rules', () => {
  it.each([
    ['1234', true],
    ['12345678', true],
    ['123', false],
    ['123456789', false],
    ['12a4', false],
    [' 1234', false],
    ['١٢٣٤', false], // Arabic-Indic digits are not ASCII digits
    ['', false],
  ])('%j is a valid PIN: %s', (text, valid) => {
    expect(isValidPin(text)).toBe(valid);
  });

  it.each([
    [null, ''],
    [answer({ ok: true }), ''],
    [answer({ triesLeft: 4 }), 'Wrong PIN. 4 tries left.'],
    [answer({ triesLeft: 1 }), 'Wrong PIN. 1 try left.'],
    [answer({ triesLeft: 0, lockedSeconds: 60 }), 'Too many wrong tries. Try again in 60 s.'],
  ])('the line after %j reads %j', (given, line) => {
    expect(pinMessage(given)).toBe(line);
  });

  it.each([
    [{ ok: true, set: true, lockedSeconds: 3, triesLeft: 0 }, { ok: true, set: true, lockedSeconds: 3, triesLeft: 0 }],
    [null, { ok: false, ...NO_PIN }],
    ['yes', { ok: false, ...NO_PIN }],
    [{ ok: 'true', set: 1, lockedSeconds: -4, triesLeft: 2.5 }, { ok: false, ...NO_PIN }],
  ])('reads the shell answer %j as %j', (raw, read) => {
    expect(readPinAnswer(raw)).toEqual(read);
  });

  it('outside the shell no PIN is ever set and every check passes', async () => {
    const pin = new OperatorPin(noShell);
    expect(await pin.status()).toEqual(NO_PIN);
    expect((await pin.check('0000')).ok).toBe(true);
  });
});

describe('operator gate', () => {
  it.each([
    ['outside the shell', noShell],
    ['no PIN set', shellWithPin(null).bridge],
    ['a shell without PIN commands', shellWithPin('2468', true).bridge],
  ])('%s: the action runs at once, nothing is asked', async (_, bridge) => {
    const gate = new OperatorGate(new OperatorPin(bridge));
    let runs = 0;
    await gate.request(() => runs++);
    expect(runs).toBe(1);
    expect(gate.getState().asking).toBe(false);
  });

  it('with a PIN: asks, keeps refusing wrong PINs, runs the action once on the right one', async () => {
    const { bridge, calls } = shellWithPin('2468');
    const gate = new OperatorGate(new OperatorPin(bridge));
    const runs: string[] = [];
    await gate.request(() => runs.push('options'));
    await gate.request(() => runs.push('second request while asking'));
    expect(gate.getState()).toEqual({ asking: true, answer: null });

    expect((await gate.submit('1111')).ok).toBe(false);
    expect(gate.getState()).toEqual({ asking: true, answer: answer({ triesLeft: 4 }) });
    expect(runs).toEqual([]);

    expect((await gate.submit('2468')).ok).toBe(true);
    expect(gate.getState()).toEqual({ asking: false, answer: null });
    expect(runs).toEqual(['options']);
    expect(calls.filter(([command]) => command === 'operator_pin_check').map(([, args]) => args)).toEqual([
      { pin: '1111' },
      { pin: '2468' },
    ]);
  });

  it('a lock found when asking is shown at once', async () => {
    const { bridge } = fakeBridge({ operator_pin_status: () => ({ set: true, lockedSeconds: 42, triesLeft: 0 }) });
    const gate = new OperatorGate(new OperatorPin(bridge));
    await gate.request(() => {});
    expect(pinMessage(gate.getState().answer)).toBe('Too many wrong tries. Try again in 42 s.');
  });

  it('cancel drops the action, even when the right PIN arrives afterwards', async () => {
    const gate = new OperatorGate(new OperatorPin(shellWithPin('2468').bridge));
    let runs = 0;
    await gate.request(() => runs++);
    const late = gate.submit('2468');
    gate.cancel();
    await late;
    expect(runs).toBe(0);
    expect(gate.getState().asking).toBe(false);
  });

  it('while the operator is in (Options open), requests pass until released', async () => {
    const gate = new OperatorGate(new OperatorPin(shellWithPin('2468').bridge));
    let runs = 0;
    const panel = gate.hold();
    const secondPanel = gate.hold();
    await gate.request(() => runs++);
    expect(runs).toBe(1);
    panel();
    panel(); // a second release of the same hold changes nothing
    await gate.request(() => runs++);
    expect(runs).toBe(2);
    secondPanel();
    await gate.request(() => runs++);
    expect(runs).toBe(2);
    expect(gate.getState().asking).toBe(true);
  });
});
