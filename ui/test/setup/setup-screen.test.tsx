import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createServices } from '../../src/app/services';
import type { Connected } from '../../src/engine/sources/connect';
import type { NativeBridge } from '../../src/native';
import { SetupScreen } from '../../src/screens/setup/setup-screen';
import { FakeNet, MemoryStorage } from '../support/fake-net';
import { renderInFrame } from '../support/frame';

const SERVER = 'http://music.test';
const LOCAL = 'http://local.test';

let net: FakeNet;
let localUp: boolean;
/** The folders that exist on the fake local server's machine. */
const FOLDERS = ['/srv/music', '/home/me/Music'];

/** The local server's scan request and library status, as it answers them. */
function localLibrary(net: FakeNet): FakeNet {
  let library: Record<string, unknown> = { root: null, scanning: false, error: null };
  return net
    .route(`${LOCAL}/scan`, (_url, init) => {
      const { path } = JSON.parse(String(init?.body)) as { path: string };
      if (!path.startsWith('/')) return { error: 'path must be absolute' };
      const found = FOLDERS.includes(path);
      library = { root: path, scanning: false, error: found ? null : 'Folder not found' };
      return { ok: true, scanning: true, started: true };
    })
    .route(`${LOCAL}/library/status`, () => library);
}

beforeEach(() => {
  localUp = true;
  net = localLibrary(new FakeNet())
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

  // A folder the server cannot use keeps the form up, with the reason under the folder field, and
  // nothing is connected or stored.
  it.each([
    ['Music', 'Write the whole folder path, starting with / (for example /home/me/Music).'],
    ['~/Music', 'Write the whole folder path, starting with / (for example /home/me/Music).'],
    ['/srv/nothing-here', 'There is no folder /srv/nothing-here on this device.'],
  ])('refuses the folder %j with a reason under the field', async (typed, message) => {
    const { connected, storage } = renderSetup();
    chooseSource('Local Library');
    type('Music folder on this device', typed);
    await startListening();
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(message));
    const folder = field('Music folder on this device');
    expect(folder.getAttribute('aria-describedby')).toBe(screen.getByRole('alert').id);
    expect(connected).toEqual([]);
    expect(JSON.parse(storage.getItem('jl:local')!)).toEqual({ source: 'local' });
    expect(screen.getByRole('button', { name: 'Start Listening' })).toHaveProperty('disabled', false);
  });

  it('expands "~" to the home folder the shell reports', async () => {
    const shell: NativeBridge = {
      isNative: () => true,
      invoke: async <T,>(command: string) =>
        (command === 'local_library_info' ? { baseUrl: LOCAL, home: '/home/me/' } : undefined) as T,
    };
    const { connected, storage } = renderSetup(new MemoryStorage(), shell);
    chooseSource('Local Library');
    type('Music folder on this device', '~/Music');
    await startListening();
    await waitFor(() => expect(connected).toHaveLength(1));
    expect(JSON.parse(storage.getItem('jl:local')!)).toEqual({ source: 'local', path: '/home/me/Music' });
    expect(net.callsTo('/scan').map((call) => JSON.parse(String(call.init?.body)))).toEqual([{ path: '/home/me/Music' }]);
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

  it('opens the options and the agreement over the form, which then takes no keys', async () => {
    renderSetup();
    fireEvent.click(field('Username'));
    fireEvent.click(screen.getByRole('button', { name: 'Options' }));
    // The panel loads on first use (slowly on a busy machine).
    await screen.findByRole('dialog', { name: 'Options' }, { timeout: 10_000 });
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

  it('takes no keys while connecting', async () => {
    let answer: (value: unknown) => void = () => {};
    net.route(`${SERVER}/rest/ping`, () => new Promise((resolve) => (answer = resolve)));
    renderSetup();
    type('Server address', 'music.test');
    type('Username', 'ann');
    type('Password', 'pw');
    await startListening();
    expect(screen.getByRole('button', { name: 'Connecting…' })).toHaveProperty('disabled', true);
    fireEvent.keyDown(window, { key: 'x' });
    fireEvent.click(screen.getByRole('button', { name: 'y' }));
    expect(field('Password').textContent).toBe('••');
    fireEvent.keyDown(window, { key: 'Backspace' });
    expect(field('Password').textContent).toBe('••');
    await act(async () => answer({ 'subsonic-response': { status: 'ok', version: '1.16.1' } }));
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
          'Enter the whole folder path by hand (for example /home/me/Music).',
        ),
      );
    });
  });
});
