import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../../src/App';
import { createServices, type Services } from '../../src/app/services';
import { FakeNet, MemoryStorage } from '../support/fake-net';

const SERVER = 'http://music.test:4533';

function servicesWith(entries: Record<string, string>): { services: Services; storage: MemoryStorage } {
  const storage = new MemoryStorage();
  for (const [key, value] of Object.entries(entries)) storage.setItem(key, value);
  return { services: createServices({ storage }), storage };
}

describe('App', () => {
  let net: FakeNet;
  beforeEach(() => {
    net = new FakeNet().subsonic(SERVER, {
      ping: () => ({}),
      getStarred2: () => ({ starred2: {} }),
    });
    net.route(`${SERVER}/rest/ping`, () => ({ 'subsonic-response': { status: 'ok', version: '1.16.1' } }));
    vi.stubGlobal('fetch', net.fetch);
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it('shows no main frame before the agreement is accepted', () => {
    const { services } = servicesWith({});
    const { container } = render(<App services={services} />);
    expect(container.querySelector('.frame-header')).toBeNull();
  });

  it('connects a stored server that still carries a password, and forgets the password', async () => {
    const { services, storage } = servicesWith({
      'jl:eula.accepted': '1',
      'jl2.server.config': JSON.stringify({ url: SERVER, username: 'ann', password: 'secret' }),
    });
    render(<App services={services} />);
    expect(JSON.parse(storage.getItem('jl2.server.config')!)).toEqual({ url: SERVER, username: 'ann' });
    await waitFor(() => expect(document.querySelector('.frame-header')).not.toBeNull());
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(
      expect.arrayContaining(['Home', 'Newest', 'Albums', 'Radio', 'Search']),
    );
    await waitFor(() => expect(services.player.getState().client).not.toBeNull());
  });

  describe('in the main frame', () => {
    async function mainFrame(prefs: Record<string, unknown> = {}) {
      const { services } = servicesWith({
        'jl:eula.accepted': '1',
        'jl:features': JSON.stringify(prefs),
        'jl2.server.config': JSON.stringify({ url: SERVER, username: 'ann', password: 'secret' }),
      });
      render(<App services={services} />);
      await waitFor(() => expect(document.querySelector('.frame-header')).not.toBeNull());
      return services;
    }
    const tab = (name: string) => screen.getByRole('button', { name });
    const current = () => document.querySelector('.nav-tab[aria-current="page"]')?.textContent;

    it('switches tabs from the header and marks the current one', async () => {
      await mainFrame();
      expect(current()).toBe('Home');
      fireEvent.click(tab('Albums'));
      expect(current()).toBe('Albums');
      fireEvent.click(tab('Search'));
      expect(current()).toBeUndefined();
      expect(tab('Search').className).toContain('is-active');
      fireEvent.click(screen.getByRole('button', { name: /JiveLantern/ }));
      expect(current()).toBe('Home');
    });

    it('leaves a tab that is switched off for the first enabled one', async () => {
      const services = await mainFrame();
      fireEvent.click(tab('Auto DJ'));
      act(() => void services.prefs.update('autoDj', false));
      expect(current()).toBe('Home');
      expect(screen.queryByRole('button', { name: 'Auto DJ' })).toBeNull();
      act(() => void services.prefs.update('tabHome', false));
      expect(current()).toBe('Newest');
    });

    it('offers the Options gear only when asked, opening the settings', async () => {
      const services = await mainFrame();
      expect(screen.queryByRole('button', { name: 'Options' })).toBeNull();
      act(() => void services.prefs.update('optionsButton', true));
      fireEvent.click(screen.getByRole('button', { name: 'Options' }));
      await screen.findByRole('dialog', { name: 'Options' }, { timeout: 10_000 });
    });
  });
});
