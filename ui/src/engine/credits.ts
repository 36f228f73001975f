// Coin-op credits on the kiosk side: the counters shown on screen, coin pulses from the acceptor's
// key, the credit gate the player asks before paid operations, and the short notice it shows.
// Inside the shell the native credits store keeps the authoritative counters; every change is
// applied here at once and sent to it alongside. Without the shell the counters live in storage.

import type { Clock, TimerId } from './clock';
import { systemClock } from './clock';
import type { NativeBridge } from '../native';
import { createStateStore, type Listener, type ReadableStore, type StateStore } from './state-store';
import { STORAGE_KEYS, isRecord, readRecord, writeJson, type KeyValueStorage } from './storage';
import type { Preferences } from './types';

export interface CreditsState {
  coins: number;
  bank: number;
  songs: number;
  integrity: boolean;
}

export interface CreditsView {
  credits: CreditsState;
  /** Credits are on and songs play without spending them. */
  freePlay: boolean;
  /** The short text shown in the middle of the screen, or null. */
  notice: string | null;
  /** The last change of the counters could not be saved (the screen keeps showing it). */
  saveFailed: boolean;
}

/** Where the operator's preferences are read (afresh on every call) and watched. */
export interface PreferencesSource {
  read(): Preferences;
  subscribe(listener: Listener): () => void;
}

export const INSERT_COIN_NOTICE = 'Insert coin to play';
export const CREDITS_NOT_SAVED = 'Credits could not be saved';
export const NOTICE_MS = 1500;
const DEFAULT_PULSE_KEY = 'F12';

export const INITIAL_CREDITS: CreditsState = Object.freeze({ coins: 0, bank: 0, songs: 0, integrity: true });

export function isFreePlay(prefs: Preferences): boolean {
  return prefs.creditSystem === true && prefs.creditFreePlay === true;
}

/** Paid coin-op mode: credits on and free play off. */
export function isPaidMode(prefs: Preferences): boolean {
  return prefs.creditSystem === true && prefs.creditFreePlay !== true;
}

/** The credit gate without its notice: open outside paid mode, else while credits are banked. */
export function creditGatePasses(prefs: Preferences, bank: number): boolean {
  return !isPaidMode(prefs) || bank > 0;
}

/**
 * The charge of a paid song start: every `songsPerCredit`-th started song that was not an Auto DJ
 * pick spends one credit. Returns the new song counter and whether to spend.
 */
export function songCharge(counter: number, autoDjPick: boolean, songsPerCredit: unknown): { counter: number; spend: boolean } {
  if (autoDjPick) return { counter, spend: false };
  const every =
    typeof songsPerCredit === 'number' && Number.isFinite(songsPerCredit) ? Math.max(1, Math.floor(songsPerCredit)) : 1;
  return { counter: counter + 1, spend: (counter + 1) % every === 0 };
}

/** Whether a key-down is one coin pulse: exact key name, never an auto-repeat. */
export function isPulseKey(event: Pick<KeyboardEvent, 'key' | 'repeat'>, prefs: Preferences): boolean {
  if (prefs.creditSystem !== true || event.repeat) return false;
  const configured = typeof prefs.creditPulseKey === 'string' ? prefs.creditPulseKey : '';
  return event.key === (configured === '' ? DEFAULT_PULSE_KEY : configured);
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? Math.floor(value) : 0;
}

/** Counters from a stored or native record; missing or bad counters count as 0. */
export function parseCreditsState(value: unknown, integrity: boolean): CreditsState {
  const record = isRecord(value) ? value : {};
  return { coins: count(record.coins), bank: count(record.bank), songs: count(record.songs), integrity };
}

export interface CreditsOptions {
  storage: KeyValueStorage;
  prefs: PreferencesSource;
  bridge: NativeBridge;
  clock?: Clock;
}

type CreditsUpdate = (credits: CreditsState) => Partial<CreditsState>;

export class Credits implements ReadableStore<CreditsView> {
  private readonly store: StateStore<CreditsView>;
  private readonly storage: KeyValueStorage;
  private readonly prefs: PreferencesSource;
  private readonly bridge: NativeBridge;
  private readonly clock: Clock;
  private noticeTimer: TimerId | undefined;
  /** Changes made while the counters load; they apply again on top of the loaded counters. */
  private changesDuringLoad: CreditsUpdate[] | undefined;

  constructor(options: CreditsOptions) {
    this.storage = options.storage;
    this.prefs = options.prefs;
    this.bridge = options.bridge;
    this.clock = options.clock ?? systemClock;
    this.store = createStateStore<CreditsView>({
      credits: INITIAL_CREDITS,
      freePlay: isFreePlay(this.prefs.read()),
      notice: null,
      saveFailed: false,
    });
    this.prefs.subscribe(() => this.store.setState({ freePlay: isFreePlay(this.prefs.read()) }));
  }

  getState = (): CreditsView => this.store.getState();
  subscribe = (listener: Listener): (() => void) => this.store.subscribe(listener);

  /** Reads the counters once at start: from the shell, else (or when it fails) from storage. */
  async load(): Promise<void> {
    this.changesDuringLoad = [];
    try {
      this.loaded(await this.readCounters());
    } finally {
      this.changesDuringLoad = undefined;
    }
  }

  private async readCounters(): Promise<CreditsState> {
    if (this.bridge.isNative()) {
      try {
        const answer = await this.bridge.invoke<unknown>('credits_get_state');
        const integrity = isRecord(answer) && typeof answer.integrity === 'boolean' ? answer.integrity : true;
        return parseCreditsState(answer, integrity);
      } catch {
        // Fall through to the stored counters.
      }
    }
    return parseCreditsState(readRecord(this.storage, STORAGE_KEYS.credits), true);
  }

  /** The loaded counters, with the coins and songs that came while they loaded applied again. */
  private loaded(counters: CreditsState): void {
    let credits = counters;
    for (const update of this.changesDuringLoad ?? []) credits = { ...credits, ...update(credits) };
    this.store.setState({ credits });
  }

  /** One coin pulse: `amount` credits, by default the configured credits per pulse. */
  pulse(amount?: number): void {
    const perPulse = this.prefs.read().creditCreditsPerPulse;
    const credits =
      amount !== undefined && Number.isInteger(amount) && amount >= 0
        ? amount
        : Number.isInteger(perPulse) && perPulse >= 1
          ? perPulse
          : 1;
    this.change(({ coins, bank }) => ({ coins: coins + credits, bank: bank + credits }), 'credits_add_pulse', { amount: credits });
  }

  spend(amount = 1): void {
    this.change(({ bank }) => ({ bank: Math.max(0, bank - amount) }), 'credits_spend', { amount });
  }

  recordSong(): void {
    this.change(({ songs }) => ({ songs: songs + 1 }), 'credits_record_song');
  }

  resetBank(): void {
    this.change(() => ({ bank: 0 }), 'credits_reset_bank');
  }

  showNotice(text: string): void {
    this.clock.clearTimeout(this.noticeTimer);
    this.store.setState({ notice: text });
    this.noticeTimer = this.clock.setTimeout(() => this.store.setState({ notice: null }), NOTICE_MS);
  }

  /** The credit gate of paid operations; a refusal shows "Insert coin to play". */
  gate(): boolean {
    if (creditGatePasses(this.prefs.read(), this.credits.bank)) return true;
    this.showNotice(INSERT_COIN_NOTICE);
    return false;
  }

  /**
   * Listens for the coin acceptor's key on the whole window, before any screen sees it. A pulse
   * key press goes no further; every other key, and any key while credits are off, passes.
   */
  listenForPulses(target: EventTarget): () => void {
    const onKeyDown = (event: Event) => {
      if (!isPulseKey(event as KeyboardEvent, this.prefs.read())) return;
      event.stopImmediatePropagation();
      event.preventDefault();
      this.pulse();
    };
    target.addEventListener('keydown', onKeyDown, { capture: true });
    return () => target.removeEventListener('keydown', onKeyDown, { capture: true });
  }

  private get credits(): CreditsState {
    return this.store.getState().credits;
  }

  /**
   * Applies a change on screen at once and saves it: through the shell, else in storage. The
   * shell's answer is not read back. The shell applies each change on its own, so one refused
   * change stays missing there: the failure is shown for good. Storage holds the whole state, so
   * a later save that succeeds mends it.
   */
  private change(update: CreditsUpdate, command: string, args: Record<string, unknown> = {}): void {
    this.changesDuringLoad?.push(update);
    if (this.bridge.isNative()) {
      this.store.setState({ credits: { ...this.credits, ...update(this.credits) } });
      this.bridge.invoke(command, args).catch(() => this.store.setState({ saveFailed: true }));
      return;
    }
    const credits = { ...this.credits, ...update(this.credits), integrity: true };
    this.store.setState({ credits });
    this.store.setState({ saveFailed: !writeJson(this.storage, STORAGE_KEYS.credits, credits) });
  }
}
