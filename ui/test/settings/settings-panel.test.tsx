import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NativeBridge } from '../../src/native';
import { SettingsPanel } from '../../src/screens/settings/settings-panel';
import { MemoryStorage } from '../support/fake-net';
import { steppedClock } from '../support/clocks';
import { renderInFrame, type FrameOptions } from '../support/frame';

afterEach(cleanup);

/** A finger tap (pointer clicks carry a click count; keyboard-made clicks carry 0). */
function tap(element: Element) {
  fireEvent.pointerUp(element);
  fireEvent.click(element, { detail: 1 });
}

function open(options: FrameOptions = {}) {
  const clock = steppedClock();
  const onClose = vi.fn();
  const rendered = renderInFrame(<SettingsPanel onClose={onClose} />, { clock, ...options });
  const openGroup = (title: string) => {
    clock.advance(400);
    tap(screen.getByRole('button', { name: new RegExp(`^${title}`) }));
    clock.advance(400);
  };
  return { ...rendered, clock, onClose, openGroup };
}

function groupTitles(): string[] {
  return screen.getAllByRole('button').flatMap((button) => {
    const title = button.querySelector('.settings-group-title');
    return title ? [title.textContent!] : [];
  });
}

describe('a change the device cannot store', () => {
  it('says it was not saved, until a later change is stored', () => {
    const storage = new MemoryStorage();
    const { openGroup } = open({ storage });
    openGroup('Features');
    const refused = () => screen.queryByText('That change was not saved: this device’s storage refused it.');
    storage.broken = true;
    tap(screen.getByRole('switch', { name: 'Internet Radio tab' }));
    expect(refused()).not.toBeNull();
    expect(screen.getByRole('switch', { name: 'Internet Radio tab' }).getAttribute('aria-checked')).toBe('true');
    storage.broken = false;
    tap(screen.getByRole('switch', { name: 'Internet Radio tab' }));
    expect(refused()).toBeNull();
    expect(screen.getByRole('switch', { name: 'Internet Radio tab' }).getAttribute('aria-checked')).toBe('false');
  });
});

describe('Options top level', () => {
  it('lists the groups with their settings counts, Credits only while the credit system is on', () => {
    const { openGroup } = open();
    expect(screen.getByRole('dialog', { name: 'Options' })).toBeTruthy();
    expect(groupTitles()).toEqual(['Visualizer', 'Layout and tabs', 'Playback', 'Features', 'Appearance', 'System']);
    expect(screen.getByRole('button', { name: /^Layout and tabs/ }).textContent).toContain('11 settings');

    openGroup('Features');
    tap(screen.getByRole('switch', { name: 'Credit system (coin-op)' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(groupTitles()).toContain('Credits');
  });

  it.each([
    ['outside the shell without a guest server', {}, '2 settings'],
    ['with a known guest server', { queueBase: 'http://127.0.0.1:9400' }, '3 settings'],
    ['inside the shell with a guest server (updates and the operator PIN)', { queueBase: 'http://127.0.0.1:9400', native: true }, '5 settings'],
  ])('counts the System cards %s', (_name, setup: { queueBase?: string; native?: boolean }, count) => {
    const storage = new MemoryStorage();
    if (setup.queueBase) storage.setItem('jl:queue.base', setup.queueBase);
    const bridge: NativeBridge = { isNative: () => setup.native === true, invoke: vi.fn() };
    open({ storage, bridge });
    expect(screen.getByRole('button', { name: /^System/ }).textContent).toContain(count);
  });

  it('steps back with Escape: agreement → System → top level → closed', () => {
    const { openGroup, onClose } = open();
    openGroup('System');
    tap(screen.getByRole('button', { name: 'Read the agreement' }));
    expect(screen.getByText('Version 1, the terms you accepted.')).toBeTruthy();

    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByText('Maintenance and this install')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByText('Pick a group. Everything inside opens on its own screen.')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes from the top level Back button and returns from a group with its own', () => {
    const { openGroup, onClose } = open();
    openGroup('Playback');
    expect(screen.getByText('How songs hand off to each other')).toBeTruthy();
    expect(screen.getByText('4 settings')).toBeTruthy();
    tap(screen.getByRole('button', { name: 'Back' }));
    expect(groupTitles()).toHaveLength(6);
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('ghost-tap guard', () => {
  it('ignores the tap that opened a screen but not a later one', () => {
    const { clock, services } = open();
    // The finger that opened the panel lifts over a group card at once.
    clock.advance(100);
    tap(screen.getByRole('button', { name: /^Features/ }));
    expect(screen.queryByText('Turn whole features on and off')).toBeNull();

    clock.advance(300);
    tap(screen.getByRole('button', { name: /^Features/ }));
    expect(screen.getByText('Turn whole features on and off')).toBeTruthy();

    // The switch that appeared under the finger does not toggle from the same tap …
    const phone = screen.getByRole('switch', { name: 'Phone guest queue' });
    clock.advance(349);
    tap(phone);
    expect(services.prefs.read().phoneQueue).toBe(true);
    // … but does from the next one.
    clock.advance(1);
    tap(phone);
    expect(services.prefs.read().phoneQueue).toBe(false);
  });

  it('lets keyboard-made clicks through at once', () => {
    const { services } = open();
    fireEvent.click(screen.getByRole('button', { name: /^Features/ }), { detail: 0 });
    fireEvent.click(screen.getByRole('switch', { name: 'Jump by letter' }), { detail: 0 });
    expect(services.prefs.read().letterJump).toBe(false);
  });
});

describe('Layout and tabs', () => {
  function tabLabels(): string[] {
    return screen.getAllByRole('listitem').map((row) => within(row).getByRole('switch').getAttribute('aria-label')!);
  }

  it('moves a tab up or down and stores the order at once', () => {
    const { services, openGroup } = open();
    openGroup('Layout and tabs');
    expect(tabLabels()).toEqual(['Home', 'Newest', 'Artists', 'Albums', 'Genres', 'Years', 'Random', 'Auto DJ', 'Playlists']);
    expect((screen.getByRole('button', { name: 'Move Home up' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Move Playlists down' }) as HTMLButtonElement).disabled).toBe(true);

    tap(screen.getByRole('button', { name: 'Move Albums up' }));
    expect(services.prefs.read().tabOrder.slice(0, 4)).toEqual(['home', 'newest', 'albums', 'artists']);
    expect(tabLabels().slice(0, 4)).toEqual(['Home', 'Newest', 'Albums', 'Artists']);

    tap(screen.getByRole('button', { name: 'Move Home down' }));
    expect(services.prefs.read().tabOrder.slice(0, 2)).toEqual(['newest', 'home']);
    expect((screen.getByRole('button', { name: 'Move Newest up' }) as HTMLButtonElement).disabled).toBe(true);
  });

  /** Every browse tab off but Home and Playlists. */
  const OTHER_TABS_OFF = {
    tabNewest: false,
    tabAlbums: false,
    tabArtists: false,
    tabGenres: false,
    tabYears: false,
    tabRandom: false,
    autoDj: false,
  };

  // Whichever tab is the last one on stays on: with Home off, the last other tab cannot go.
  it.each([
    ['Years', 'tabYears'],
    ['Playlists', 'savedPlaylists'],
  ] as const)('keeps %s on while it is the only tab left', (name, key) => {
    const { services, openGroup } = open({ prefs: { ...OTHER_TABS_OFF, tabHome: false, savedPlaylists: false, [key]: true } });
    openGroup('Layout and tabs');
    const last = screen.getByRole('switch', { name }) as HTMLButtonElement;
    expect(last.disabled).toBe(true);
    expect(last.textContent).toContain('Keep at least one tab. Turn another back on first');
    tap(last);
    expect(services.prefs.read()[key]).toBe(true);
  });

  it('keeps Home on while it is the only tab left', () => {
    const { services, openGroup } = open({ prefs: { ...OTHER_TABS_OFF, savedPlaylists: true } });
    openGroup('Layout and tabs');
    const home = screen.getByRole('switch', { name: 'Home' }) as HTMLButtonElement;
    expect(home.disabled).toBe(false);

    tap(screen.getByRole('switch', { name: 'Playlists' }));
    expect(home.disabled).toBe(true);
    expect(home.textContent).toContain('Keep at least one tab. Turn another back on first');
    tap(home);
    expect(services.prefs.read().tabHome).toBe(true);

    tap(screen.getByRole('switch', { name: 'Years' }));
    expect(home.disabled).toBe(false);
    tap(home);
    expect(services.prefs.read().tabHome).toBe(false);
  });

  it('picks the cover size and the tab style', () => {
    const { services, openGroup } = open();
    openGroup('Layout and tabs');
    tap(screen.getByRole('button', { name: 'Large' }));
    tap(screen.getByRole('button', { name: 'Minimal' }));
    expect(services.prefs.read()).toMatchObject({ coverSize: 'lg', navTabStyle: 'minimal' });
    expect(screen.getByRole('button', { name: 'Large' }).getAttribute('aria-pressed')).toBe('true');
  });
});

describe('Visualizer idle timer', () => {
  function stepper() {
    const group = screen.getByRole('group', { name: 'Idle timer' });
    return {
      shown: () => group.querySelector('output')!.textContent,
      step: (name: 'Increase' | 'Decrease') => tap(within(group).getByRole('button', { name })),
    };
  }

  it.each([
    // stored, unit, shown, button, stored after, shown after
    [90, 'its own unit', '2', 'Increase', 180, '3'],
    [90, 'Sec', '90', 'Decrease', 89, '89'],
    [5, 'its own unit', '5', 'Decrease', 5, '5'],
    [7200, 'its own unit', '2', 'Decrease', 3600, '1'],
    [86400, 'its own unit', '24', 'Increase', 86400, '24'],
    [120, 'Hrs', '1', 'Decrease', 5, '1'],
  ] as const)('%i s in %s shows %s; %s stores %i and shows %s', (stored, unit, shown, button, after, shownAfter) => {
    const { services, openGroup } = open({ prefs: { visualizerIdleSec: stored } });
    openGroup('Visualizer');
    if (unit !== 'its own unit') tap(screen.getByRole('button', { name: unit }));
    const idle = stepper();
    expect(idle.shown()).toBe(shown);
    idle.step(button);
    expect(services.prefs.read().visualizerIdleSec).toBe(after);
    expect(idle.shown()).toBe(shownAfter);
  });

  it('stores the style and the switches', () => {
    const { services, openGroup } = open();
    openGroup('Visualizer');
    tap(screen.getByRole('button', { name: 'Rings' }));
    tap(screen.getByRole('switch', { name: 'Music-reactive (FFT)' }));
    tap(screen.getByRole('switch', { name: 'Clear space behind lyrics' }));
    expect(services.prefs.read()).toMatchObject({
      visualizerStyle: 'rings',
      visualizerFFT: false,
      visualizerLyricsScrim: false,
      visualizerLyrics: true,
    });
  });
});

describe('Playback and credits numbers', () => {
  it('keeps the crossfade within 1 to 10 seconds and locks it while crossfade is off', () => {
    const { services, openGroup } = open({ prefs: { crossfadeSec: 10 } });
    openGroup('Playback');
    const group = screen.getByRole('group', { name: 'Crossfade time' });
    tap(within(group).getByRole('button', { name: 'Increase' }));
    expect(services.prefs.read().crossfadeSec).toBe(10);
    expect(group.querySelector('output')!.textContent).toBe('10s');
    tap(screen.getByRole('switch', { name: 'Crossfade between songs' }));
    expect((within(group).getByRole('button', { name: 'Decrease' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('picks the loudness mode and keeps the pre-amp within ±6 dB, locked while the mode is off', () => {
    const { services, openGroup } = open({ prefs: { loudnessPreampDb: 5 } });
    openGroup('Playback');
    const preamp = screen.getByRole('group', { name: 'Pre-amp' });
    const increase = within(preamp).getByRole('button', { name: 'Increase' }) as HTMLButtonElement;
    expect(increase.disabled).toBe(true);
    tap(within(screen.getByRole('group', { name: 'Even loudness' })).getByRole('button', { name: 'Album' }));
    expect(services.prefs.read().loudnessMode).toBe('album');
    tap(increase);
    tap(increase);
    expect(services.prefs.read().loudnessPreampDb).toBe(6);
    expect(preamp.querySelector('output')!.textContent).toBe('+6 dB');
  });

  it('edits the pulse key and rates, shows the counters and resets the bank', () => {
    const { services, openGroup } = open({ prefs: { creditSystem: true } });
    act(() => services.credits.pulse(3));
    openGroup('Credits');
    const key = screen.getByRole('textbox', { name: 'Coin pulse key' }) as HTMLInputElement;
    expect(key.value).toBe('F12');
    fireEvent.change(key, { target: { value: ' f5 ' } });
    expect(services.prefs.read().creditPulseKey).toBe('f5');
    fireEvent.change(key, { target: { value: '' } });
    expect(services.prefs.read().creditPulseKey).toBe('F12');
    expect(key.value).toBe('');

    const perCredit = screen.getByRole('group', { name: 'Songs per credit' });
    tap(within(perCredit).getByRole('button', { name: 'Decrease' }));
    expect(services.prefs.read().creditSongsPerCredit).toBe(1);
    tap(within(perCredit).getByRole('button', { name: 'Increase' }));
    expect(services.prefs.read().creditSongsPerCredit).toBe(2);

    expect(screen.getByText('3 coins · 0 songs played')).toBeTruthy();
    tap(screen.getByRole('button', { name: 'Reset bank' }));
    expect(services.credits.getState().credits).toMatchObject({ coins: 3, bank: 0 });
    tap(screen.getByRole('switch', { name: 'Free Play' }));
    expect(services.prefs.read().creditFreePlay).toBe(true);
  });
});

describe('Appearance', () => {
  it('picks an accent, locks the swatches in Rainbow mode and resets the scheme', () => {
    const { services, openGroup } = open();
    openGroup('Appearance');
    const [violet] = screen.getAllByRole('button', { name: 'Violet' });
    tap(violet);
    expect(services.prefs.read().accentColor).toBe('#a78bfa');
    expect(violet.getAttribute('aria-pressed')).toBe('true');
    fireEvent.change(screen.getByLabelText('Custom accent colour'), { target: { value: '#123456' } });
    expect(services.prefs.read().accentColor).toBe('#123456');
    expect(violet.getAttribute('aria-pressed')).toBe('false');

    tap(screen.getByRole('switch', { name: 'Rainbow mode' }));
    expect((screen.getAllByRole('button', { name: 'Sky' })[0] as HTMLButtonElement).disabled).toBe(true);
    const speed = screen.getByRole('slider', { name: 'Cycle speed' });
    fireEvent.change(speed, { target: { value: '40' } });
    expect(services.prefs.read().rainbowSpeedSec).toBe(40);
    // Filled from the left up to the thumb: 35 of the 115 steps between 5 s and 120 s.
    expect(parseFloat(speed.style.getPropertyValue('--fill'))).toBeCloseTo((35 / 115) * 100, 5);
    expect(screen.getByText('40s per full cycle. Accent only, so the Auto DJ colour stays put.')).toBeTruthy();

    tap(screen.getByRole('switch', { name: 'Use the same colour as accent' }));
    expect((screen.getAllByRole('button', { name: 'Lime' })[1] as HTMLButtonElement).disabled).toBe(true);

    tap(screen.getByRole('button', { name: 'Reset colours to the original scheme' }));
    expect(services.prefs.read()).toMatchObject({
      accentColor: '#2dd4bf',
      autoDjColor: '#fbbf24',
      djMatchesAccent: false,
      rainbowMode: true,
    });
  });
});
