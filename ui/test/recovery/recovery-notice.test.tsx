// The line on screen after a start that resumed an unexpectedly stopped session.

import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from '../../src/App';
import { createServices } from '../../src/app/services';
import type { Clock } from '../../src/engine/clock';
import { NOTICE_MS, RECOVERED_NOTICE } from '../../src/engine/playback-session';
import type { NativeBridge } from '../../src/native';
import { MemoryStorage } from '../support/fake-net';

/** A clock whose timers run only when the test moves it on. */
function manualClock() {
  let now = 0;
  let nextId = 0;
  const timers = new Map<number, { at: number; run: () => void }>();
  const clock = {
    now: () => now,
    setTimeout: (run: () => void, ms: number) => {
      timers.set(++nextId, { at: now + ms, run });
      return nextId as unknown as ReturnType<typeof setTimeout>;
    },
    clearTimeout: (id: unknown) => void timers.delete(id as number),
    setInterval: () => 0 as unknown as ReturnType<typeof setTimeout>,
    clearInterval: () => {},
  } satisfies Clock;
  const advance = (ms: number) => {
    now += ms;
    for (const [id, timer] of [...timers]) {
      if (timer.at > now) continue;
      timers.delete(id);
      timer.run();
    }
  };
  return { clock, advance };
}

/** A shell whose previous run ended unexpectedly with `recovered`; every other command fails. */
function shellAfterStop(recovered: boolean): NativeBridge {
  const session = { queue: [{ id: 's1', title: 'Neon Overpass', artist: 'Aurora Lanes', album: 'Night Drive' }], currentIndex: 0, position: 3, playing: true };
  return {
    isNative: () => true,
    invoke: async <T,>(command: string): Promise<T> => {
      if (command === 'playback_session_load') return { session, recovered } as T;
      throw new Error(`not in this test: ${command}`);
    },
  };
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the recovery notice', () => {
  it.each([
    ['after an unexpected stop it shows on any screen for a few seconds', true],
    ['after a clean quit it never shows', false],
  ])('%s', async (_name, recovered) => {
    const lines: string[] = [];
    vi.spyOn(console, 'info').mockImplementation((line: string) => void lines.push(line));
    const { clock, advance } = manualClock();
    const services = createServices({ storage: new MemoryStorage(), bridge: shellAfterStop(recovered), clock });
    render(<App services={services} />);
    await act(() => services.recovery.start());
    // The music sources connected and ready.
    act(() => services.recovery.sourcesReady());

    expect(services.player.getState().queue).toHaveLength(recovered ? 1 : 0);
    expect(screen.queryByText(RECOVERED_NOTICE) !== null).toBe(recovered);
    expect(lines.filter((line) => !line.startsWith('jivelantern ready') && !line.startsWith('jivelantern screen='))).toEqual(
      recovered
        ? ['jivelantern recovered queue=1 index=0 song=s1 position=3.0 playing=true', `jivelantern notice=${RECOVERED_NOTICE}`]
        : [],
    );
    act(() => advance(NOTICE_MS - 100));
    expect(screen.queryByText(RECOVERED_NOTICE) !== null).toBe(recovered);
    act(() => advance(100));
    expect(screen.queryByText(RECOVERED_NOTICE)).toBeNull();
  });
});
