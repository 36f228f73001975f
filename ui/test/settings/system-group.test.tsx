import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NativeBridge } from '../../src/native';
import { SettingsPanel } from '../../src/screens/settings/settings-panel';
import { checkUpdatesNow, clearArtCache, updateOutcome } from '../../src/screens/settings/system-actions';
import { FakeNet, MemoryStorage, json } from '../support/fake-net';
import { renderInFrame } from '../support/frame';

const GUEST = 'http://127.0.0.1:9400';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('clearing the art cache', () => {
  it.each([
    ['no files on disk', () => ({ ok: true, memory: 3, disk: 0 }), true, 'Art cache cleared. Rebuilding covers now.'],
    ['files on disk', () => ({ ok: true, memory: 0, disk: 12 }), true, 'Cleared 12 cached covers. Rebuilding now.'],
    ['an error answer', () => json({ error: 'art cache locked' }, 400), false, 'art cache locked'],
    ['an unreadable body', () => new Response('<html>', { status: 200 }), false, 'Could not clear the art cache.'],
    ['an answer without ok', () => ({ memory: 1 }), false, 'Could not clear the art cache.'],
  ])('reports %s', async (_name, answer, ok, message) => {
    const net = new FakeNet().route(`${GUEST}/art/clear`, answer);
    expect(await clearArtCache(GUEST, net.fetch as typeof fetch)).toEqual({ ok, message });
    expect(net.calls[0].init?.method).toBe('POST');
  });

  it('reports an unreachable server', async () => {
    const refused = (() => Promise.reject(new TypeError('connection refused'))) as typeof fetch;
    expect(await clearArtCache(GUEST, refused)).toEqual({ ok: false, message: 'Could not reach the cache service.' });
  });

  it('restarts the art warm-up after a successful clear only', async () => {
    const storage = new MemoryStorage();
    storage.setItem('jl:queue.base', GUEST);
    storage.setItem('jl:warmup.art.done', '1');
    storage.setItem('jl:warmup.art.dismissed', '1');
    let answer: unknown = { ok: true, disk: 0 };
    const net = new FakeNet().route(`${GUEST}/art/clear`, () => answer);
    vi.stubGlobal('fetch', net.fetch);
    const { overlays } = renderInFrame(<SettingsPanel onClose={() => {}} />, { storage });
    fireEvent.click(screen.getByRole('button', { name: /^System/ }));

    fireEvent.click(screen.getByRole('button', { name: 'Clear art cache' }));
    expect(screen.getByRole('button', { name: 'Clearing…' })).toHaveProperty('disabled', true);
    await screen.findByText('Art cache cleared. Rebuilding covers now.');
    expect(overlays.notifyArtCacheCleared).toHaveBeenCalledTimes(1);
    // Forgotten here, so a main frame built later (after the setup screen's Options) warms again.
    expect([storage.getItem('jl:warmup.art.done'), storage.getItem('jl:warmup.art.dismissed')]).toEqual(['0', '0']);

    answer = json({ error: 'disk busy' }, 400);
    fireEvent.click(screen.getByRole('button', { name: 'Clear art cache' }));
    await screen.findByText('disk busy');
    expect(overlays.notifyArtCacheCleared).toHaveBeenCalledTimes(1);
  });

  it('offers no cache card when the page knows no guest server', () => {
    renderInFrame(<SettingsPanel onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: /^System/ }));
    expect(screen.queryByText('Album art cache')).toBeNull();
    expect(screen.getByText('Listening stats')).toBeTruthy();
  });
});

describe('Home stats', () => {
  it('empties the play history', () => {
    const { services } = renderInFrame(<SettingsPanel onClose={() => {}} />);
    services.history.recordPlay({ id: 's1', title: 'T', artist: 'A', album: 'B', albumId: 'al1' });
    expect(services.history.mostPlayed()).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: /^System/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Clear Home stats' }));
    expect(services.history.mostPlayed()).toHaveLength(0);
    expect(screen.getByText('Home stats cleared. Popular and Recently Played are now empty.')).toBeTruthy();
  });

  it('says so when the storage refuses to forget them', () => {
    const storage = new MemoryStorage();
    const { services } = renderInFrame(<SettingsPanel onClose={() => {}} />, { storage });
    services.history.recordPlay({ id: 's1', title: 'T', artist: 'A', album: 'B', albumId: 'al1' });
    storage.broken = true;
    fireEvent.click(screen.getByRole('button', { name: /^System/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Clear Home stats' }));
    expect(screen.getByText('Could not clear Home stats: this device’s storage refused the change.')).toBeTruthy();
  });
});

describe('update check', () => {
  it.each([
    ['a failed check', { checkError: true, updateAvailable: false, suppressed: false }, 'error', "Couldn't reach the update server. Check your connection and try again."],
    ['a newer version', { checkError: false, updateAvailable: true, suppressed: false, latestVersion: '3.0.131', currentVersion: '3.0.130' }, 'available', 'Version 3.0.131 is available.'],
    ['a dismissed newer version', { checkError: false, updateAvailable: true, suppressed: true, latestVersion: '3.0.131', currentVersion: '3.0.130' }, 'current', "You're up to date (version 3.0.130)."],
    ['no version known', { checkError: false, updateAvailable: false, suppressed: false }, 'current', "You're up to date."],
  ])('words %s', (_name, status, kind, message) => {
    expect(updateOutcome(status)).toMatchObject({ kind, message });
  });

  it.each([
    ['a refused command', () => Promise.reject(new Error('no shell'))],
    ['a nonsense answer', () => Promise.resolve('ok')],
  ])('counts %s as a failed check', async (_name, answer) => {
    const bridge: NativeBridge = { isNative: () => true, invoke: vi.fn(answer) as NativeBridge['invoke'] };
    expect((await checkUpdatesNow(bridge)).checkError).toBe(true);
  });

  it('checks from the System group inside the shell and opens the download page', async () => {
    const invoke = vi.fn(async (command: string) =>
      command === 'check_updates_now'
        ? {
            updateAvailable: true,
            suppressed: false,
            currentVersion: '3.0.130',
            latestVersion: '3.0.131',
            downloadUrl: 'https://example.test/download',
            changelog: [],
            checkError: false,
          }
        : null,
    );
    const bridge = { isNative: () => true, invoke } as unknown as NativeBridge;
    renderInFrame(<SettingsPanel onClose={() => {}} />, { bridge });
    fireEvent.click(screen.getByRole('button', { name: /^System/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect(screen.getByRole('button', { name: 'Checking…' })).toHaveProperty('disabled', true);
    await screen.findByText('Version 3.0.131 is available.');
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    await waitFor(() =>
      expect(invoke).toHaveBeenCalledWith('plugin:opener|open_url', { url: 'https://example.test/download' }),
    );
  });

  it('offers no update check outside the shell', () => {
    renderInFrame(<SettingsPanel onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: /^System/ }));
    expect(screen.queryByRole('button', { name: 'Check for updates' })).toBeNull();
  });
});
