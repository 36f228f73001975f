import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, isNative, localBase, queueInfo } from '../src/native';

function installShell(postMessage: (message: unknown) => Promise<unknown>) {
  window.__JL_NATIVE__ = true;
  window.webkit = { messageHandlers: { jivelantern: { postMessage } } };
}

afterEach(() => {
  delete window.__JL_NATIVE__;
  delete window.__JL_LOCAL_BASE__;
  delete window.__JL_QUEUE_INFO__;
  delete window.webkit;
});

describe('isNative', () => {
  it.each([
    ['no globals', () => {}, false],
    ['flag without handler', () => (window.__JL_NATIVE__ = true), false],
    [
      'handler without flag',
      () => (window.webkit = { messageHandlers: { jivelantern: { postMessage: async () => null } } }),
      false,
    ],
    [
      'flag as text',
      () => {
        installShell(async () => null);
        (window as { __JL_NATIVE__?: unknown }).__JL_NATIVE__ = 'true';
      },
      false,
    ],
    ['flag and handler', () => installShell(async () => null), true],
  ])('%s', (_name, setup, expected) => {
    setup();
    expect(isNative()).toBe(expected);
  });
});

describe('invoke', () => {
  it('posts the command with its arguments and resolves with the reply', async () => {
    const postMessage = vi.fn(async () => ({ coins: 2, bank: 1, songs: 0, integrity: true }));
    installShell(postMessage);

    await expect(invoke('credits_add_pulse', { amount: 2 })).resolves.toEqual({
      coins: 2,
      bank: 1,
      songs: 0,
      integrity: true,
    });
    expect(postMessage).toHaveBeenCalledWith({ command: 'credits_add_pulse', args: { amount: 2 } });
  });

  it('sends an empty argument object by default', async () => {
    const postMessage = vi.fn(async () => '3.0.130');
    installShell(postMessage);

    await expect(invoke<string>('app_version')).resolves.toBe('3.0.130');
    expect(postMessage).toHaveBeenCalledWith({ command: 'app_version', args: {} });
  });

  it('rejects with the error the shell answers', async () => {
    installShell(async () => {
      throw new Error('unknown command: nope');
    });

    await expect(invoke('nope')).rejects.toThrow('unknown command: nope');
  });

  it('rejects outside the shell without touching any handler', async () => {
    const postMessage = vi.fn(async () => null);
    window.webkit = { messageHandlers: { jivelantern: { postMessage } } };

    await expect(invoke('app_version')).rejects.toBeInstanceOf(Error);
    expect(postMessage).not.toHaveBeenCalled();
  });
});

describe('bootstrap addresses', () => {
  it('reads the globals the shell sets', () => {
    window.__JL_LOCAL_BASE__ = 'http://127.0.0.1:41234';
    window.__JL_QUEUE_INFO__ = { baseUrl: 'http://127.0.0.1:41235', urls: ['http://192.168.1.20:41235'] };

    expect(localBase()).toBe('http://127.0.0.1:41234');
    expect(queueInfo()).toEqual({ baseUrl: 'http://127.0.0.1:41235', urls: ['http://192.168.1.20:41235'] });
  });

  it('falls back to the not-running values when globals are missing or malformed', () => {
    expect(localBase()).toBe('');
    expect(queueInfo()).toEqual({ baseUrl: '', urls: [] });

    Object.assign(window, { __JL_LOCAL_BASE__: 42, __JL_QUEUE_INFO__: { baseUrl: null, urls: 'http://x' } });
    expect(localBase()).toBe('');
    expect(queueInfo()).toEqual({ baseUrl: '', urls: [] });
  });
});
