// The operator PIN: the shell keeps it (a salted slow hash, never the PIN) and enforces its lock
// of a minute after five wrong tries; this module asks it. The gate runs the operator's actions
// (opening Options, the credit reset, leaving full screen) at once when no PIN is set, and
// otherwise only after the PIN was entered.
// Outside the shell there is nowhere to keep a PIN, so none is ever set and everything is open.

import type { NativeBridge } from '../native';
import { createStateStore, type Listener } from './state-store';

export interface PinStatus {
  set: boolean;
  /** Seconds before the shell accepts another try (0: not locked). */
  lockedSeconds: number;
  triesLeft: number;
}

export interface PinAnswer extends PinStatus {
  ok: boolean;
}

export const PIN_TRIES = 5;
export const NO_PIN: PinStatus = Object.freeze({ set: false, lockedSeconds: 0, triesLeft: PIN_TRIES });
const OPEN: PinAnswer = Object.freeze({ ok: true, ...NO_PIN });

/** 4 to 8 digits. */
export function isValidPin(text: string): boolean {
  return /^[0-9]{4,8}$/.test(text);
}

function count(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : fallback;
}

/** The shell's answer; a missing field takes its "no PIN" value, a missing "ok" is a refusal. */
export function readPinAnswer(value: unknown): PinAnswer {
  const record = typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  return {
    ok: record.ok === true,
    set: record.set === true,
    lockedSeconds: count(record.lockedSeconds, 0),
    triesLeft: count(record.triesLeft, PIN_TRIES),
  };
}

/** The line under the PIN entry after an answer ("" when there is nothing to say). */
export function pinMessage(answer: PinAnswer | null): string {
  if (!answer || answer.ok) return '';
  if (answer.lockedSeconds > 0) return `Too many wrong tries. Try again in ${answer.lockedSeconds} s.`;
  return `Wrong PIN. ${answer.triesLeft} ${answer.triesLeft === 1 ? 'try' : 'tries'} left.`;
}

/** The shell's PIN commands. */
export class OperatorPin {
  constructor(private readonly bridge: NativeBridge) {}

  /** A PIN can be kept only inside the shell. */
  inShell(): boolean {
    return this.bridge.isNative();
  }

  /** No PIN outside the shell, or when the shell cannot say (it has no PIN commands then). */
  async status(): Promise<PinStatus> {
    if (!this.bridge.isNative()) return NO_PIN;
    try {
      const { set, lockedSeconds, triesLeft } = readPinAnswer(await this.bridge.invoke('operator_pin_status'));
      return { set, lockedSeconds, triesLeft };
    } catch {
      return NO_PIN;
    }
  }

  /** Rejects when the shell fails to answer. */
  check(pin: string): Promise<PinAnswer> {
    return this.call('operator_pin_check', { pin });
  }

  /** Stores a new PIN; `current` is needed when one is set. Rejects with the shell's reason. */
  set(current: string, pin: string): Promise<PinAnswer> {
    return this.call('operator_pin_set', { current, pin });
  }

  clear(current: string): Promise<PinAnswer> {
    return this.call('operator_pin_clear', { current });
  }

  private async call(command: string, args: Record<string, unknown>): Promise<PinAnswer> {
    if (!this.bridge.isNative()) return OPEN;
    return readPinAnswer(await this.bridge.invoke(command, args));
  }
}

export interface GateState {
  /** The PIN entry is shown. */
  asking: boolean;
  /** The last refusal (or the lock found when asking began). */
  answer: PinAnswer | null;
}

export class OperatorGate {
  private readonly store = createStateStore<GateState>({ asking: false, answer: null });
  private pending: (() => void) | null = null;
  private looking = false;
  private holds = 0;

  constructor(readonly pin: OperatorPin) {}

  getState = (): GateState => this.store.getState();
  subscribe = (listener: Listener): (() => void) => this.store.subscribe(listener);

  /**
   * Runs the action now when no PIN is set or the operator is in; otherwise asks for the PIN and
   * runs it once the PIN is right. A request made while one is asked is dropped. Outside the
   * shell the action runs before this returns.
   */
  async request(action: () => void): Promise<void> {
    if (this.holds > 0 || !this.pin.inShell()) {
      action();
      return;
    }
    if (this.looking || this.store.getState().asking) return;
    this.looking = true;
    const status = await this.pin.status().finally(() => (this.looking = false));
    if (!status.set) {
      action();
      return;
    }
    this.pending = action;
    this.store.setState({ asking: true, answer: status.lockedSeconds > 0 ? { ok: false, ...status } : null });
  }

  /** The PIN entered; rejects when the shell fails to answer. */
  async submit(pin: string): Promise<PinAnswer> {
    const answer = await this.pin.check(pin);
    if (!this.store.getState().asking) return answer;
    if (!answer.ok) {
      this.store.setState({ answer });
      return answer;
    }
    const action = this.pending;
    this.pending = null;
    this.store.setState({ asking: false, answer: null });
    action?.();
    return answer;
  }

  cancel(): void {
    this.pending = null;
    this.store.setState({ asking: false, answer: null });
  }

  /** The operator is in (Options are open): requests pass until the returned release is called. */
  hold(): () => void {
    this.holds += 1;
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.holds -= 1;
    };
  }
}
