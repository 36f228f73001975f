import { act, cleanup } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { INITIAL_NAVIGATION } from '../../src/navigation/model';
import { MainFrame } from '../../src/screens/frame/main-frame';
import { renderInFrame } from '../support/frame';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const saver = () => document.querySelector('.saver');
const update = { status: null, refresh: () => {} };

describe('screensaver settings', () => {
  // Settings apply at once: the idle watch starts again whenever they change.
  it.each([
    ['switched on', { visualizer: false, visualizerIdleSec: 60 }, { visualizer: true }],
    ['given a shorter idle time', { visualizer: true, visualizerIdleSec: 3600 }, { visualizerIdleSec: 60 }],
  ])('starts after the idle time once %s', async (_name, before, after) => {
    const frame = renderInFrame(<MainFrame navigation={INITIAL_NAVIGATION} update={update} />, { prefs: before });
    await act(async () => vi.advanceTimersByTimeAsync(120_000));
    expect(saver()).toBeNull();
    act(() => frame.services.prefs.write({ ...frame.services.prefs.read(), ...after }));
    await act(async () => vi.advanceTimersByTimeAsync(70_000));
    // The screensaver loads on first use.
    await vi.waitFor(() => expect(saver()).not.toBeNull(), { timeout: 10_000 });
  });
});
