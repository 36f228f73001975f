import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createServices } from '../../src/app/services';
import { useSession } from '../../src/app/use-session';
import { LibraryClient } from '../../src/engine/sources/library';
import { LocalLibraryClient } from '../../src/engine/sources/local';
import { FakeNet, MemoryStorage } from '../support/fake-net';

const LOCAL = 'http://127.0.0.1:47999';

/** A local server whose library reports scanning until `finish()`; a folder stored for the rescan. */
function localOnly() {
  const net = new FakeNet();
  let scanning = true;
  net.route(`${LOCAL}/scan`, () => ({ ok: true }));
  net.route(`${LOCAL}/library/status`, () => ({ root: '/music', scanning, error: null }));
  net.route(`${LOCAL}/rest/ping`, () => ({ 'subsonic-response': { status: 'ok' } }));
  const storage = new MemoryStorage();
  storage.setItem('jl:local', JSON.stringify({ source: 'local', path: '/music' }));
  const services = createServices({ storage });
  const local = new LocalLibraryClient({ fetch: net.fetch, pageBase: () => LOCAL });
  const hook = renderHook(() => useSession(services, net.fetch));
  const connect = () =>
    act(() => hook.result.current.onConnected({ client: new LibraryClient(), local, firstScan: true, addresses: [LOCAL] }));
  return { net, services, hook, connect, finish: () => (scanning = false) };
}

describe('session', () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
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
});
