import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Credits, creditGatePasses, songCharge } from '../src/engine/credits';
import type { NativeBridge } from '../src/native';
import { noShell } from './player-fakes';
import { PreferencesStore } from '../src/engine/preferences';
import { DEFAULT_PREFERENCES, type Preferences } from '../src/engine/types';

const withPrefs = (patch: Partial<Preferences>): Preferences => ({ ...DEFAULT_PREFERENCES, ...patch });

/** The shell's command bridge: records calls and answers from a table (or fails). */
function fakeShell(answers: Record<string, unknown> = {}) {
  const calls: { command: string; args: Record<string, unknown> | undefined }[] = [];
  const bridge: NativeBridge = {
    isNative: () => true,
    invoke: async <T,>(command: string, args?: Record<string, unknown>) => {
      calls.push({ command, args });
      if (!(command in answers)) throw new Error(`no answer for ${command}`);
      return answers[command] as T;
    },
  };
  return { bridge, calls };
}


let prefs: PreferencesStore;

function setPrefs(patch: Partial<Preferences>) {
  prefs.write({ ...prefs.read(), ...patch });
}

function makeCredits(native: NativeBridge = noShell) {
  return new Credits({ storage: localStorage, prefs, bridge: native });
}

beforeEach(() => {
  localStorage.clear();
  prefs = new PreferencesStore(localStorage);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('credit gate', () => {
  it.each([
    ['credits off', { creditSystem: false }, 0, true],
    ['free play', { creditSystem: true, creditFreePlay: true }, 0, true],
    ['paid with credits banked', { creditSystem: true }, 1, true],
    ['paid with an empty bank', { creditSystem: true }, 0, false],
    ['free play switch alone does nothing', { creditSystem: false, creditFreePlay: true }, 0, true],
  ])('%s', (_name, patch, bank, passes) => {
    expect(creditGatePasses(withPrefs(patch), bank)).toBe(passes);
  });

  it('shows "Insert coin to play" on refusal, for 1500 ms after the last refusal', () => {
    vi.useFakeTimers();
    setPrefs({ creditSystem: true });
    const credits = makeCredits();

    expect(credits.gate()).toBe(false);
    expect(credits.getState().notice).toBe('Insert coin to play');
    vi.advanceTimersByTime(1000);
    credits.gate();
    vi.advanceTimersByTime(1000);
    expect(credits.getState().notice).toBe('Insert coin to play');
    vi.advanceTimersByTime(500);
    expect(credits.getState().notice).toBeNull();

    credits.pulse();
    expect(credits.gate()).toBe(true);
    expect(credits.getState().notice).toBeNull();
  });
});

describe('song charge', () => {
  // Each start is "s" (a song) or "p" (an Auto DJ pick); the result marks the starts that spend.
  it.each([
    [1, 'sss', 'xxx'],
    [3, 'ssssss', '..x..x'],
    [3, 'sspsps', '..-x-.'],
    [2, 'pppss', '---.x'],
    [0, 'ss', 'xx'],
    [Number.NaN, 'ss', 'xx'],
  ])('%s songs per credit: %s', (perCredit, starts, expected) => {
    let counter = 0;
    let marks = '';
    for (const start of starts) {
      const charge = songCharge(counter, start === 'p', perCredit);
      counter = charge.counter;
      marks += start === 'p' ? (charge.spend ? '!' : '-') : charge.spend ? 'x' : '.';
    }
    expect(marks).toBe(expected);
  });
});

describe('credits outside the shell', () => {
  it('pulses by the configured credits per pulse and keeps the counters in storage', () => {
    setPrefs({ creditCreditsPerPulse: 4 });
    const credits = makeCredits();
    credits.pulse();
    credits.pulse(2);
    credits.spend();
    credits.recordSong();

    const expected = { coins: 6, bank: 5, songs: 1, integrity: true };
    expect(credits.getState().credits).toEqual(expected);
    expect(JSON.parse(localStorage.getItem('jl:credits')!)).toEqual(expected);
  });

  it('never takes the bank below 0, and resets it alone', () => {
    const credits = makeCredits();
    credits.pulse(3);
    credits.spend(5);
    expect(credits.getState().credits).toMatchObject({ coins: 3, bank: 0 });
    credits.pulse(2);
    credits.resetBank();
    expect(credits.getState().credits).toMatchObject({ coins: 5, bank: 0 });
  });

  it.each([
    ['missing counters count as 0; integrity is always true', '{"bank":7,"integrity":false}', { coins: 0, bank: 7, songs: 0, integrity: true }],
    ['unreadable JSON reads as the initial state', '{oops', { coins: 0, bank: 0, songs: 0, integrity: true }],
    ['negative or text counters count as 0', '{"coins":-2,"bank":"9","songs":4}', { coins: 0, bank: 0, songs: 4, integrity: true }],
  ])('load: %s', async (_name, stored, expected) => {
    localStorage.setItem('jl:credits', stored);
    const credits = makeCredits();
    await credits.load();
    expect(credits.getState().credits).toEqual(expected);
  });
});

describe('credits inside the shell', () => {
  it('loads the native state, integrity flag included', async () => {
    const { bridge } = fakeShell({ credits_get_state: { coins: 9, bank: 2, songs: 30, integrity: false } });
    const credits = makeCredits(bridge);
    await credits.load();
    expect(credits.getState().credits).toEqual({ coins: 9, bank: 2, songs: 30, integrity: false });
  });

  it('falls back to the stored counters when the native load fails', async () => {
    localStorage.setItem('jl:credits', '{"coins":1,"bank":1,"songs":0}');
    const credits = makeCredits(fakeShell({}).bridge);
    await credits.load();
    expect(credits.getState().credits).toEqual({ coins: 1, bank: 1, songs: 0, integrity: true });
  });

  it('applies changes at once and sends each command alongside, without reading the answers back', async () => {
    const { bridge, calls } = fakeShell({
      credits_get_state: { coins: 0, bank: 0, songs: 0, integrity: false },
      credits_add_pulse: { coins: 100, bank: 100, songs: 100, integrity: true },
    });
    const credits = makeCredits(bridge);
    await credits.load();
    credits.pulse(3);
    credits.spend();
    credits.recordSong();
    credits.resetBank();
    await Promise.resolve();

    expect(credits.getState().credits).toEqual({ coins: 3, bank: 0, songs: 1, integrity: false });
    expect(calls.slice(1)).toEqual([
      { command: 'credits_add_pulse', args: { amount: 3 } },
      { command: 'credits_spend', args: { amount: 1 } },
      { command: 'credits_record_song', args: {} },
      { command: 'credits_reset_bank', args: {} },
    ]);
    expect(localStorage.getItem('jl:credits')).toBeNull();
  });
});

describe('saving the counters', () => {
  const pulseSaves = (result: 'accepts' | 'refuses') =>
    fakeShell({ credits_get_state: { coins: 0, bank: 0, songs: 0 }, ...(result === 'accepts' ? { credits_add_pulse: {} } : {}) }).bridge;

  it.each([
    ['the shell saves it', pulseSaves('accepts'), false],
    ['the shell could not write its file', pulseSaves('refuses'), true],
  ])('a coin is shown, and "could not be saved" only when it was not: %s', async (_name, bridge, failed) => {
    const credits = makeCredits(bridge);
    await credits.load();
    credits.pulse(1);
    await Promise.resolve();
    await Promise.resolve();
    expect(credits.getState()).toMatchObject({ credits: { coins: 1, bank: 1 }, saveFailed: failed });
  });

  it('outside the shell, says so while storage refuses and stops once a save succeeds', () => {
    let full = true;
    const storage = {
      getItem: (key: string) => localStorage.getItem(key),
      setItem: (key: string, value: string) => {
        if (full) throw new DOMException('full', 'QuotaExceededError');
        localStorage.setItem(key, value);
      },
      removeItem: (key: string) => localStorage.removeItem(key),
    };
    const credits = new Credits({ storage, prefs, bridge: noShell });
    credits.pulse(1);
    expect(credits.getState()).toMatchObject({ credits: { bank: 1 }, saveFailed: true });
    full = false;
    credits.pulse(1);
    expect(credits.getState()).toMatchObject({ credits: { bank: 2 }, saveFailed: false });
    expect(JSON.parse(localStorage.getItem('jl:credits')!)).toMatchObject({ bank: 2 });
  });

  it('keeps a coin that came while the counters were loading', async () => {
    let answer: (state: unknown) => void = () => {};
    const bridge: NativeBridge = {
      isNative: () => true,
      invoke: <T,>(command: string) =>
        command === 'credits_get_state' ? new Promise<T>((resolve) => (answer = resolve as never)) : Promise.resolve({} as T),
    };
    const credits = makeCredits(bridge);
    const loading = credits.load();
    credits.pulse(2);
    answer({ coins: 10, bank: 4, songs: 7, integrity: true });
    await loading;
    expect(credits.getState().credits).toEqual({ coins: 12, bank: 6, songs: 7, integrity: true });
  });
});

describe('coin pulse key', () => {
  function press(target: EventTarget, key: string, repeat = false) {
    const event = new KeyboardEvent('keydown', { key, repeat, bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    return event;
  }

  function setup(patch: Partial<Preferences>) {
    setPrefs(patch);
    const credits = makeCredits();
    const stop = credits.listenForPulses(window);
    const screen = document.createElement('input');
    document.body.append(screen);
    const seen: string[] = [];
    screen.addEventListener('keydown', (event) => seen.push((event as KeyboardEvent).key));
    window.addEventListener('keydown', (event) => seen.push(`window:${(event as KeyboardEvent).key}`));
    return { credits, screen, seen, stop };
  }

  afterEach(() => {
    document.body.replaceChildren();
  });

  it('counts one pulse per press, however long the key is held, and hides it from the screens', () => {
    const { credits, screen, seen, stop } = setup({ creditSystem: true, creditCreditsPerPulse: 2 });
    press(screen, 'F12');
    press(screen, 'F12', true);
    press(screen, 'F12', true);
    press(screen, 'a');
    stop();

    expect(credits.getState().credits).toMatchObject({ coins: 2, bank: 2 });
    expect(seen.filter((key) => key.endsWith('F12') === false)).toEqual(['a', 'window:a']);
    expect(seen.filter((key) => key === 'F12')).toHaveLength(2);
  });

  it.each([
    ['credits off: the key passes untouched', { creditSystem: false }, 'F12', 0],
    ['a key name is compared exactly', { creditSystem: true, creditPulseKey: 'f12' }, 'F12', 0],
    ['an empty key setting means F12', { creditSystem: true, creditPulseKey: '' }, 'F12', 1],
    ['a configured letter', { creditSystem: true, creditPulseKey: 'c' }, 'c', 1],
  ])('%s', (_name, patch, key, pulses) => {
    const { credits, screen, seen, stop } = setup(patch);
    const event = press(screen, key);
    stop();
    expect(credits.getState().credits.coins).toBe(pulses);
    expect(event.defaultPrevented).toBe(pulses === 1);
    expect(seen.includes(key)).toBe(pulses === 0);
  });

  it('reads the preferences on every key press', () => {
    const { credits, screen, stop } = setup({ creditSystem: false });
    press(screen, 'F12');
    setPrefs({ creditSystem: true });
    press(screen, 'F12');
    stop();
    expect(credits.getState().credits.coins).toBe(1);
  });
});

describe('free play flag', () => {
  it('follows the preferences', () => {
    const credits = makeCredits();
    expect(credits.getState().freePlay).toBe(false);
    setPrefs({ creditSystem: true, creditFreePlay: true });
    expect(credits.getState().freePlay).toBe(true);
    setPrefs({ creditSystem: false });
    expect(credits.getState().freePlay).toBe(false);
  });
});
