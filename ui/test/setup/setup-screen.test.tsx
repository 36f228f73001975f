import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createServices } from '../../src/app/services';
import type { Connected } from '../../src/engine/sources/library';
import type { NativeBridge } from '../../src/native';
import { SetupScreen } from '../../src/screens/setup/setup-screen';
import { FakeNet, MemoryStorage } from '../support/fake-net';
import { renderInFrame } from '../support/frame';

const SERVER = 'http://music.test';
const LOCAL = 'http://local.test';

let net: FakeNet;
let localUp: boolean;

beforeEach(() => {
  localUp = true;
  net = new FakeNet()
    .subsonic(SERVER, { ping: () => ({}) })
    .route(`${LOCAL}/ping`, () => (localUp ? { ok: true } : new Response('', { status: 502 })));
  vi.stubGlobal('fetch', net.fetch);
  window.__JL_LOCAL_BASE__ = LOCAL;
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__JL_LOCAL_BASE__;
});

const outsideShell: NativeBridge = { isNative: () => false, invoke: () => Promise.reject(new Error('no shell')) };

function renderSetup(storage = new MemoryStorage(), bridge: NativeBridge = outsideShell) {
  const connected: Connected[] = [];
  const services = createServices({ storage, bridge });
  renderInFrame(<SetupScreen onConnected={(c) => connected.push(c)} />, { services });
  return { connected, storage };
}

const field = (name: string) => screen.getByRole('textbox', { name });
const keyboards = () => screen.queryAllByRole('group', { name: 'On-screen keyboard' });

/** Taps the field, then types the text on the physical keyboard. */
function type(name: string, text: string) {
  fireEvent.click(field(name));
  for (const key of text) fireEvent.keyDown(window, { key });
}

function chooseSource(title: string) {
  fireEvent.click(screen.getByRole('radio', { name: new RegExp(`^${title}`) }));
}

async function startListening() {
  fireEvent.click(screen.getByRole('button', { name: 'Start Listening' }));
  await act(async () => {});
}

describe('setup screen', () => {
  it.each([
    ['Server', [], 'Enter the server address, username and password.'],
    ['Server', [['Server address', 'music.test'], ['Username', 'ann']], 'Enter the server address, username and password.'],
    ['Local Library', [], 'Enter your music folder path to use the Local Library.'],
    ['Both', [['Server address', 'music.test'], ['Username', 'ann'], ['Password', 'pw']], 'Enter your music folder path to use the Local Library.'],
  ] as const)('%s with %j shows %j and keeps the values', async (source, typed, message) => {
    renderSetup();
    chooseSource(source);
    for (const [name, text] of typed) type(name, text);
    await startListening();
    expect(screen.getByRole('alert').textContent).toBe(message);
    for (const [name, text] of typed) {
      expect(field(name).textContent).toBe(name === 'Password' ? '•'.repeat(text.length) : text);
    }
    expect(screen.getByRole('button', { name: 'Start Listening' })).toHaveProperty('disabled', false);
  });

  it('shows when the local server does not answer', async () => {
    localUp = false;
    renderSetup();
    chooseSource('Local Library');
    type('Music folder on this device', '/music');
    fireEvent.keyDown(window, { key: 'Enter' });
    await act(async () => {});
    expect(screen.getByRole('alert').textContent).toBe(
      'Local Library server is not responding. This build must run inside the JiveLantern desktop app.',
    );
  });

  it('remembers the server without its password, and forgets it when unticked', async () => {
    const first = renderSetup();
    type('Server address', 'music.test/rest/');
    type('Username', 'ann');
    type('Password', 'secret');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Remember this server on this device' }));
    await startListening();
    expect(first.connected).toHaveLength(1);
    expect(JSON.parse(first.storage.getItem('jl2.server.config')!)).toEqual({ url: SERVER, username: 'ann' });
    cleanup();

    // The next start is prefilled and ticked; the password is asked again.
    const second = renderSetup(first.storage);
    expect(field('Server address').textContent).toBe(SERVER);
    expect(field('Username').textContent).toBe('ann');
    expect(field('Password').textContent).toBe('••••••••');
    const remember = screen.getByRole('checkbox', { name: 'Remember this server on this device' });
    expect(remember).toHaveProperty('checked', true);
    fireEvent.click(remember);
    type('Password', 'secret');
    await startListening();
    expect(second.connected).toHaveLength(1);
    expect(second.storage.getItem('jl2.server.config')).toBeNull();
  });

  it('connects the local folder and stores the choice', async () => {
    const { connected, storage } = renderSetup();
    chooseSource('Local Library');
    type('Music folder on this device', ' /srv/music ');
    await startListening();
    expect(connected).toHaveLength(1);
    expect(connected[0]!.firstScan).toBe(true);
    expect(JSON.parse(storage.getItem('jl:local')!)).toEqual({ source: 'local', path: '/srv/music' });
  });

  it('stores a chosen source at once and hides the server section and its keyboard', () => {
    const { storage } = renderSetup();
    fireEvent.click(field('Username'));
    expect(keyboards()).toHaveLength(1);
    chooseSource('Local Library');
    expect(screen.queryByRole('textbox', { name: 'Username' })).toBeNull();
    expect(keyboards()).toHaveLength(0);
    expect(JSON.parse(storage.getItem('jl:local')!)).toEqual({ source: 'local' });
    fireEvent.click(field('Music folder on this device'));
    expect(keyboards()).toHaveLength(1);
  });

  it('edits the active field with the on-screen keyboard and the form keys', () => {
    renderSetup();
    fireEvent.click(field('Username'));
    for (const name of ['Shift', 'A', 'n', 'n']) fireEvent.click(screen.getByRole('button', { name }));
    fireEvent.keyDown(window, { key: 'Home' });
    fireEvent.keyDown(window, { key: '!' });
    fireEvent.click(screen.getByRole('button', { name: 'Backspace' }));
    fireEvent.keyDown(window, { key: 'End' });
    fireEvent.keyDown(window, { key: 'e' });
    expect(field('Username').textContent).toBe('Anne');
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.keyDown(window, { key: 'x' });
    expect(field('Username').textContent).toBe('Anne');
    expect(keyboards()).toHaveLength(0);
  });

  it('keeps the user name to 256 characters', () => {
    const storage = new MemoryStorage();
    storage.setItem('jl2.server.config', JSON.stringify({ url: SERVER, username: 'u'.repeat(254) }));
    renderSetup(storage);
    type('Username', 'vwxyz');
    expect(field('Username').textContent).toBe(`${'u'.repeat(254)}vw`);
  });

  it('toggles the password between masked and shown', () => {
    renderSetup();
    type('Password', 'pw');
    fireEvent.click(screen.getByRole('button', { name: 'Show' }));
    expect(field('Password').textContent).toBe('pw');
    fireEvent.click(screen.getByRole('button', { name: 'Hide' }));
    expect(field('Password').textContent).toBe('••');
  });

  it('opens the options and the agreement over the form, which then takes no keys', () => {
    renderSetup();
    fireEvent.click(field('Username'));
    fireEvent.click(screen.getByRole('button', { name: 'Options' }));
    expect(screen.getByRole('dialog', { name: 'Options' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'x' });
    expect(field('Username').textContent).toBe('your name');
    cleanup();

    renderSetup();
    fireEvent.click(screen.getByRole('button', { name: 'End User License Agreement' }));
    fireEvent.click(field('Username'));
    fireEvent.keyDown(window, { key: 'x' });
    expect(field('Username').textContent).toBe('your name');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.keyDown(window, { key: 'x' });
    expect(field('Username').textContent).toBe('x');
  });

  describe('Browse', () => {
    const shell = (answer: () => Promise<unknown>): NativeBridge & { calls: string[] } => {
      const calls: string[] = [];
      return {
        calls,
        isNative: () => true,
        invoke: <T,>(command: string) => {
          calls.push(command);
          return answer() as Promise<T>;
        },
      };
    };

    async function browse(bridge: NativeBridge) {
      const storage = new MemoryStorage();
      renderSetup(storage, bridge);
      chooseSource('Local Library');
      type('Music folder on this device', '/typed');
      fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
      await act(async () => {});
      return storage;
    }

    it('puts the picked folder into the field and the stored choice', async () => {
      const bridge = shell(async () => '/home/me/Music');
      const storage = await browse(bridge);
      expect(bridge.calls).toContain('pick_music_folder');
      expect(field('Music folder on this device').textContent).toBe('/home/me/Music');
      expect(JSON.parse(storage.getItem('jl:local')!)).toEqual({ source: 'local', path: '/home/me/Music' });
    });

    it.each([
      ['null', async () => null],
      ['an empty path', async () => ''],
    ])('leaves the typed path when the picker answers %s', async (_name, answer) => {
      await browse(shell(answer));
      expect(field('Music folder on this device').textContent).toBe('/typed');
      expect(screen.queryByRole('status')).toBeNull();
    });

    it.each([
      ['outside the shell', outsideShell],
      ['when the command fails', shell(() => Promise.reject(new Error('no dialog')))],
    ])('asks for the path by hand %s', async (_name, bridge) => {
      await browse(bridge);
      expect(field('Music folder on this device').textContent).toBe('/typed');
      await waitFor(() =>
        expect(screen.getByRole('status').textContent).toBe(
          'Enter the folder path manually (e.g. C:Music or /home/me/Music).',
        ),
      );
    });
  });
});
