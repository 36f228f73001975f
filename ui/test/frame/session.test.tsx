import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createServices } from '../../src/app/services';
import { useSession } from '../../src/app/use-session';
import { LibraryClient } from '../../src/engine/sources/library';
import { LocalLibraryClient } from '../../src/engine/sources/local';
import type { NativeBridge } from '../../src/native';
import { FakeNet, MemoryStorage } from '../support/fake-net';

const LOCAL = 'http://127.0.0.1:47999';

/**
 * A local server whose library reports scanning until `finish()`; a folder stored for the rescan.
 * With a shell, the kiosk runs inside it and the shell's services use that local server.
 */
function localOnly(bridge?: NativeBridge) {
  const net = new FakeNet();
  let scanning = true;
  const status = () => ({ root: '/music', scanning, error: null });
  net.route(`${LOCAL}/ping`, () => ({ ok: true }));
  net.route(`${LOCAL}/scan`, () => ({ ok: true }));
  net.route(`${LOCAL}/library/status`, status);
  net.route(`${LOCAL}/rest/ping`, () => ({ 'subsonic-response': { status: 'ok' } }));
  const storage = new MemoryStorage();
  storage.setItem('jl:local', JSON.stringify({ source: 'local', path: '/music' }));
  const local = new LocalLibraryClient({ fetch: net.fetch, pageBase: () => LOCAL });
  const services = { ...createServices({ storage, bridge }), local };
  // Clients built on connecting fetch through the page.
  vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) => net.fetch(String(input), init));
  const hook = renderHook(() => useSession(services, net.fetch));
  const connect = () =>
    act(() => hook.result.current.onConnected({ client: new LibraryClient(), local, firstScan: true, addresses: [LOCAL] }));
  return { net, services, hook, connect, finish: () => (scanning = false) };
}

describe('session', () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('rescans the stored folder, then leaves the first scan and reloads the browse screens', async () => {
    const { net, services, hook, connect, finish } = localOnly();
    connect();
    expect(hook.result.current.firstScan).toBe(true);
    expect(services.player.getState().localClient).not.toBeNull();
    await waitFor(() => expect(net.callsTo('/scan')).toHaveLength(1));
    expect(JSON.parse(String(net.callsTo('/scan')[0].init?.body))).toEqual({ path: '/music' });
    await waitFor(() => expect(net.callsTo('/library/status').length).toBeGreaterThan(0), { timeout: 3000 });
    expect(hook.result.current).toMatchObject({ firstScan: true, libraryRefresh: 0 });
    finish();
    await waitFor(() => expect(hook.result.current.libraryRefresh).toBe(1), { timeout: 3000 });
    expect(hook.result.current.firstScan).toBe(false);
  });

  it('stops waiting for the first scan after five minutes', async () => {
    vi.useFakeTimers();
    const { hook, connect } = localOnly();
    connect();
    await act(() => vi.advanceTimersByTimeAsync(299_999));
    expect(hook.result.current.firstScan).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(hook.result.current).toMatchObject({ firstScan: false, libraryRefresh: 0 });
  });

  describe('after a stop with a local song playing', () => {
    const session = {
      queue: [{ id: 's1', localId: 's1', source: 'local', title: 'Neon Overpass', artist: 'Aurora Lanes', album: 'Night Drive' }],
      currentIndex: 0,
      position: 30,
      playing: true,
    };
    /** The shell of a run whose previous run crashed, or quit cleanly; it keeps what is saved. */
    const shellAfter = (crashed: boolean) => {
      const saves: unknown[] = [];
      const bridge: NativeBridge = {
        isNative: () => true,
        invoke: async <T,>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
          if (command === 'playback_session_load') return { session, recovered: crashed } as T;
          if (command === 'playback_session_save') return void saves.push(args.session) as T;
          throw new Error(`not in this test: ${command}`);
        },
      };
      return { bridge, saves };
    };

    it('after a crash connects the saved folder by itself and resumes once its scan is over', async () => {
      const shell = shellAfter(true);
      const { net, services, hook, finish } = localOnly(shell.bridge);
      await waitFor(() => expect(hook.result.current.connection.localClient).not.toBeNull(), { timeout: 3000 });
      expect(hook.result.current.firstScan).toBe(true);
      expect(net.callsTo('/scan').length).toBeGreaterThan(0);
      // The songs do not stream before the scan is over: nothing is resumed or saved over yet.
      await new Promise((resolve) => setTimeout(resolve, 300));
      expect(services.player.getState().queue).toHaveLength(0);
      expect(shell.saves).toHaveLength(0);

      finish();
      await waitFor(() => expect(hook.result.current.firstScan).toBe(false), { timeout: 3000 });
      expect(services.player.getState()).toMatchObject({ currentIndex: 0, current: { id: 's1' } });
      expect(services.recovery.getState().notice).not.toBeNull();
    });

    it('after a clean quit waits for "Start Listening"', async () => {
      const { net, services, hook } = localOnly(shellAfter(false).bridge);
      expect(await act(() => services.recovery.start())).toBe(false);
      await new Promise((resolve) => setTimeout(resolve, 300));
      expect(hook.result.current.connection).toEqual({ client: null, localClient: null });
      expect(net.callsTo('/scan')).toHaveLength(0);
      expect(services.player.getState().queue).toHaveLength(0);
    });
  });
});
