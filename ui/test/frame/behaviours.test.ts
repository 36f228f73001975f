import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { systemClock } from '../../src/engine/clock';
import { DEFAULT_PREFERENCES } from '../../src/engine/types';
import { creditBadgePulses, creditBadgeText } from '../../src/screens/frame/badge';
import { idleThresholdMs, startIdleWatch } from '../../src/screens/frame/idle';
import { startFullscreenKeys, startTouchHygiene } from '../../src/app/kiosk-input';
import { CURSOR_IDLE_CLASS, POINTER_IDLE_MS, startPointerHiding } from '../../src/app/pointer-idle';
import { MemoryStorage } from '../support/fake-net';
import { fakeBridge } from './fake-bridge';

describe('idle threshold', () => {
  it.each([
    ['the preference in seconds', 30, null, 30000],
    ['never under 5 s', 2, null, 5000],
    ['a positive debug value in ms', 120, '1500', 1500],
    ['a debug 0 leaves the preference', 120, '0', 120000],
    ['an empty debug value leaves the preference', 120, '', 120000],
    ['a non-number leaves the preference', 120, 'soon', 120000],
    ['a negative one too', 60, '-5', 60000],
  ])('%s', (_name, seconds, debug, expected) => {
    const storage = new MemoryStorage();
    if (debug !== null) storage.setItem('jl:debug.idleMs', debug);
    expect(idleThresholdMs({ visualizerIdleSec: seconds }, storage)).toBe(expected);
  });

  it('survives a storage that throws', () => {
    const storage = new MemoryStorage();
    storage.broken = true;
    expect(idleThresholdMs(DEFAULT_PREFERENCES, storage)).toBe(120000);
  });
});

describe('timed watches', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('shows the screensaver between the threshold and one check later, activity postponing it', () => {
    const target = new EventTarget();
    const onIdle = vi.fn();
    startIdleWatch({ target, clock: systemClock, thresholdMs: 5000, onIdle });
    vi.advanceTimersByTime(3000);
    target.dispatchEvent(new Event('touchstart'));
    // Checks at 5 s (2 s after the touch) and 10 s (7 s after it).
    vi.advanceTimersByTime(6999);
    expect(onIdle).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onIdle).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(20000);
    expect(onIdle).toHaveBeenCalledTimes(1);
  });

  it('hides the mouse pointer after 8 s; only mouse and keys bring it back', () => {
    const body = document.createElement('div');
    const target = new EventTarget();
    const stop = startPointerHiding(target, body, systemClock);
    const pointer = (type: string, pointerType: string) =>
      target.dispatchEvent(Object.assign(new Event(type), { pointerType }));

    vi.advanceTimersByTime(POINTER_IDLE_MS);
    expect(body.classList.contains(CURSOR_IDLE_CLASS)).toBe(true);
    pointer('pointerdown', 'touch');
    pointer('pointermove', 'pen');
    expect(body.classList.contains(CURSOR_IDLE_CLASS)).toBe(true);

    pointer('pointermove', 'mouse');
    expect(body.classList.contains(CURSOR_IDLE_CLASS)).toBe(false);
    vi.advanceTimersByTime(POINTER_IDLE_MS - 1);
    pointer('pointerdown', 'touch'); // does not restart the wait
    vi.advanceTimersByTime(1);
    expect(body.classList.contains(CURSOR_IDLE_CLASS)).toBe(true);

    target.dispatchEvent(new Event('keydown'));
    expect(body.classList.contains(CURSOR_IDLE_CLASS)).toBe(false);
    stop();
    vi.advanceTimersByTime(POINTER_IDLE_MS);
    expect(body.classList.contains(CURSOR_IDLE_CLASS)).toBe(false);
  });
});

describe('credit badge', () => {
  const credits = (bank: number) => ({ coins: bank, bank, songs: 0, integrity: true });
  it.each([
    [true, 0, 'Free Play', false],
    [true, 3, 'Free Play', false],
    [false, 0, 'Insert coin', true],
    [false, 1, '1 credit', false],
    [false, 2, '2 credits', false],
  ])('free play %s, bank %i: "%s"', (freePlay, bank, text, pulses) => {
    expect(creditBadgeText({ freePlay, credits: credits(bank) })).toBe(text);
    expect(creditBadgePulses({ freePlay, credits: credits(bank) })).toBe(pulses);
  });
});

describe('kiosk input', () => {
  it('cancels the context menu and multi-finger moves, with no blocking touch listener while one finger is down', () => {
    const blockingTouch = new Set<string>();
    const target = new (class extends EventTarget {
      addEventListener(type: string, listener: EventListenerOrEventListenerObject, options?: AddEventListenerOptions) {
        if (type.startsWith('touch') && options?.passive !== true) blockingTouch.add(type);
        super.addEventListener(type, listener, options);
      }
      removeEventListener(type: string, listener: EventListenerOrEventListenerObject, options?: EventListenerOptions) {
        if (type.startsWith('touch')) blockingTouch.delete(type);
        super.removeEventListener(type, listener, options);
      }
    })();
    const stop = startTouchHygiene(target);
    const fire = (type: string, fingers?: number) => {
      const event = Object.assign(new Event(type, { cancelable: true }), fingers ? { touches: { length: fingers } } : {});
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(fire('contextmenu')).toBe(true);
    expect(fire('touchstart', 1)).toBe(false);
    expect([...blockingTouch]).toEqual([]);
    expect(fire('touchmove', 1)).toBe(false);
    fire('touchstart', 2);
    expect([...blockingTouch]).toEqual(['touchmove']);
    expect(fire('touchmove', 2)).toBe(true);
    expect(fire('touchmove', 3)).toBe(true);
    fire('touchend', 1);
    expect([...blockingTouch]).toEqual([]);
    expect(fire('touchmove', 1)).toBe(false);
    fire('touchstart', 2);
    stop();
    expect([...blockingTouch]).toEqual([]);
    expect(fire('contextmenu')).toBe(false);
    expect(fire('touchmove', 2)).toBe(false);
  });

  it('Escape leaves fullscreen and F11 enters it, even when a screen stops the key', async () => {
    const { bridge, calls } = fakeBridge();
    const target = document.createElement('div');
    const inner = document.createElement('button');
    target.append(inner);
    inner.addEventListener('keydown', (event) => event.stopPropagation());
    startFullscreenKeys(target, bridge);
    const press = (key: string) => {
      const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
      inner.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(press('Escape')).toBe(false);
    expect(press('F11')).toBe(true);
    expect(press('a')).toBe(false);
    await Promise.resolve();
    expect(calls).toEqual([
      ['set_fullscreen', { enabled: false }],
      ['set_fullscreen', { enabled: true }],
    ]);
  });
});
