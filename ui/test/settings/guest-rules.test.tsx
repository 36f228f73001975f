import { act, cleanup, fireEvent, renderHook, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useGuestRules } from '../../src/app/use-guest-rules';
import { PreferencesStore } from '../../src/engine/preferences';
import { usePreferencesOf } from '../../src/hooks/use-preferences';
import type { NativeBridge } from '../../src/native';
import { SettingsPanel } from '../../src/screens/settings/settings-panel';
import { steppedClock } from '../support/clocks';
import { MemoryStorage } from '../support/fake-net';
import { renderInFrame } from '../support/frame';

afterEach(cleanup);

function tap(element: Element) {
  fireEvent.pointerUp(element);
  fireEvent.click(element, { detail: 1 });
}

function openFeatures() {
  const clock = steppedClock();
  const rendered = renderInFrame(<SettingsPanel onClose={() => {}} />, { clock });
  clock.advance(400);
  tap(screen.getByRole('button', { name: /^Features/ }));
  clock.advance(400);
  return rendered;
}

describe('Songs per guest', () => {
  it('steps between no limit and 20, from 5 by default', () => {
    const { services } = openFeatures();
    const stepper = screen.getByRole('group', { name: 'Songs per guest' });
    const value = () => stepper.querySelector('output')!.textContent;
    const step = (name: 'Increase' | 'Decrease', times: number) => {
      for (let i = 0; i < times; i += 1) tap(within(stepper).getByRole('button', { name }));
    };
    expect(value()).toBe('5');
    step('Decrease', 6);
    expect(value()).toBe('No limit');
    expect(services.prefs.read().guestSongLimit).toBe(0);
    step('Increase', 25);
    expect(value()).toBe('20');
    expect(services.prefs.read().guestSongLimit).toBe(20);
  });

  it('reaches the guest server at start and on every change, inside the shell only', () => {
    const prefs = new PreferencesStore(new MemoryStorage());
    const invoke = vi.fn((_command: string, _args?: Record<string, unknown>) => Promise.resolve(null as never));
    const bridge: NativeBridge = { isNative: () => true, invoke };
    renderHook(() => useGuestRules(usePreferencesOf(prefs), bridge));
    expect(invoke.mock.calls).toEqual([['queue_set_guest_song_limit', { songs: 5 }]]);
    act(() => void prefs.update('guestSongLimit', 0));
    act(() => void prefs.update('accentColor', '#ff0000'));
    expect(invoke.mock.calls).toEqual([
      ['queue_set_guest_song_limit', { songs: 5 }],
      ['queue_set_guest_song_limit', { songs: 0 }],
    ]);

    const outside = vi.fn();
    renderHook(() => useGuestRules(usePreferencesOf(prefs), { isNative: () => false, invoke: outside }));
    expect(outside).not.toHaveBeenCalled();
  });
});

describe('guest rules in Options', () => {
  it('stores fair turns with its repeat window, the control switches and the remove rule', () => {
    const { services } = openFeatures();
    const repeat = screen.getByRole('group', { name: 'No repeats within' });
    const value = () => repeat.querySelector('output')!.textContent;
    const increase = within(repeat).getByRole('button', { name: 'Increase' }) as HTMLButtonElement;
    expect(value()).toBe('60 min');
    expect(increase.disabled).toBe(true);

    tap(screen.getByRole('switch', { name: 'Fair turns for guests' }));
    tap(increase);
    expect(value()).toBe('75 min');
    for (const name of ['Guests may skip', 'Guests may play and pause', 'Guests may change the volume']) {
      tap(screen.getByRole('switch', { name }));
    }
    tap(within(screen.getByRole('group', { name: 'Guests may remove' })).getByRole('button', { name: 'Own songs only' }));
    expect(services.prefs.read()).toMatchObject({
      guestFairTurns: true,
      guestRepeatWindowMin: 75,
      guestSkip: false,
      guestPlayPause: false,
      guestVolume: false,
      guestRemove: 'own',
    });
  });
});
