import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createServices, type Services } from '../../src/app/services';
import type { DirectoryStation } from '../../src/engine/radio';
import { RadioScreen } from '../../src/screens/radio/radio-screen';
import { FakeNet, MemoryStorage, json } from '../support/fake-net';
import { renderInFrame } from '../support/frame';

const DIRECTORY = 'https://de1.api.radio-browser.info/json/stations/search';

const JAZZ_FM: DirectoryStation = {
  stationuuid: 'uuid-jazz-fm',
  name: 'Jazz FM',
  url: 'http://jazz.test/listen.pls',
  url_resolved: 'https://jazz.test/live.mp3',
  tags: ' , smooth jazz,jazz',
  clickcount: 90,
  lastcheckok: 1,
  country: 'France',
  language: 'french',
  codec: 'MP3',
  bitrate: 128,
};
const BARE: DirectoryStation = {
  stationuuid: 'uuid-bare',
  name: 'Bare Stream',
  url: 'https://bare.test/stream',
  tags: '',
  clickcount: 10,
  lastcheckok: 1,
  codec: 'AAC',
  bitrate: 0,
};

let net: FakeNet;
let directory: (params: URLSearchParams) => Response | unknown;

beforeEach(() => {
  directory = () => [JAZZ_FM, BARE];
  net = new FakeNet().route(DIRECTORY, (url) => directory(url.searchParams));
  vi.stubGlobal('fetch', net.fetch);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function setup(services: Services = createServices({ storage: new MemoryStorage() })) {
  renderInFrame(<RadioScreen />, { services, navigation: { view: 'radio' } });
  return services;
}

const radioOf = (services: Services) => services.player.getState().radio;
/** The station rows with this name, in page order. */
const rows = (name: string) =>
  [...document.querySelectorAll('.radio-row-name')]
    .filter((node) => node.textContent === name)
    .map((node) => node.closest('.radio-row') as HTMLElement);
const row = (name: string) => rows(name)[0];
const tap = (station: HTMLElement) => fireEvent.click(station.querySelector('.radio-row-main') as HTMLElement);
const status = () => document.querySelector('.radio-status')?.textContent;

/** Physical key presses on the page (not in an input). */
function typeKeys(text: string) {
  for (const key of text) fireEvent.keyDown(document.body, { key });
}

function paste(text: string) {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: { getData: () => text } });
  act(() => {
    document.body.dispatchEvent(event);
  });
}

function openForm() {
  fireEvent.click(screen.getByText('Add station'));
  return {
    name: screen.getByRole('textbox', { name: 'Station name' }),
    address: screen.getByRole('textbox', { name: 'Stream URL' }),
    save: screen.getByText('Save & play') as HTMLButtonElement,
  };
}

describe('playing stations', () => {
  it('plays a tapped preset as a custom-genre station, stops it on the next tap and starts it again', () => {
    const services = setup();
    expect(status()).toBe('Tap a genre to open its stations');
    fireEvent.click(screen.getByText('Jazz'));
    expect(screen.getByText('2 stations')).toBeTruthy();
    expect(within(row('FIP Jazz')).getByText('icecast.radiofrance.fr')).toBeTruthy();

    tap(row('FIP Jazz'));
    expect(radioOf(services)).toMatchObject({ id: 'fip-jazz', name: 'FIP Jazz', genre: 'Custom' });
    expect(status()).toBe('● LIVE — FIP Jazz');
    expect(within(row('FIP Jazz')).getByText('Stop')).toBeTruthy();

    tap(row('FIP Jazz'));
    expect(radioOf(services)).toBeNull();
    tap(row('FIP Jazz'));
    expect(radioOf(services)?.id).toBe('fip-jazz');

    fireEvent.click(screen.getByText('Back'));
    expect(screen.getByText('Genres')).toBeTruthy();
  });

  it('keeps hearted stations in Favorites; removing the playing favourite stops it', () => {
    const services = setup();
    expect(screen.getByText('Tap the ♥ on any station to keep it here.')).toBeTruthy();
    fireEvent.click(screen.getByText('Metal'));
    fireEvent.click(within(row('FIP Metal')).getByTitle('Add to favorites'));
    expect(services.radio.favorites()).toEqual([expect.objectContaining({ id: 'fip-metal', genre: 'Metal' })]);
    expect(within(row('FIP Metal')).getByTitle('Remove from favorites')).toBeTruthy();
    fireEvent.click(screen.getByText('Back'));

    const favorite = row('FIP Metal');
    expect(within(favorite).getByText('icecast.radiofrance.fr')).toBeTruthy();
    tap(favorite);
    expect(radioOf(services)?.id).toBe('fip-metal');
    fireEvent.click(within(favorite).getByTitle('Remove from favorites'));
    expect(radioOf(services)).toBeNull();
    expect(services.radio.favorites()).toEqual([]);
    expect(screen.getByText('Tap the ♥ on any station to keep it here.')).toBeTruthy();
  });
});

describe('own stations', () => {
  it.each([
    ['https://radio.test/stream', true],
    ['http://x', true],
    ['  https://padded.test/live  ', true],
    ['https://radio test/stream', false],
    ['radio.test/stream', false],
    ['ftp://radio.test/stream', false],
    ['https://', false],
  ])('"Save & play" for %j is enabled: %s', (address, enabled) => {
    setup();
    const form = openForm();
    fireEvent.click(form.address);
    typeKeys(address);
    expect(form.address.textContent).toBe(address);
    expect(form.save.disabled).toBe(!enabled);
  });

  it('cuts the name at 60 and a pasted address at 300 characters', () => {
    setup();
    const form = openForm();
    fireEvent.click(form.name);
    typeKeys('n'.repeat(61));
    expect(form.name.textContent).toBe('n'.repeat(60));
    fireEvent.click(form.address);
    const long = `https://radio.test/${'a'.repeat(282)}`;
    expect(long).toHaveLength(301);
    paste(long);
    expect(form.address.textContent).toBe(long.slice(0, 300));
    fireEvent.keyDown(document.body, { key: 'Backspace' });
    expect(form.address.textContent).toBe(long.slice(0, 299));
  });

  it('saves with Enter in the address field, names a nameless station after its host, plays it and removes it', () => {
    const services = setup();
    expect(screen.getByText('No custom stations yet. Add your own stream above.')).toBeTruthy();
    const form = openForm();
    fireEvent.click(form.name);
    fireEvent.click(screen.getByRole('button', { name: 'Enter' }));
    expect(services.radio.customStations()).toEqual([]);
    fireEvent.click(form.address);
    typeKeys('http://my.radio.test:8000/live');
    fireEvent.keyDown(document.body, { key: 'Enter' });

    expect(screen.queryByText('Save & play')).toBeNull();
    expect(screen.getByText('Add station')).toBeTruthy();
    const station = services.radio.customStations()[0];
    expect(station).toMatchObject({ name: 'my.radio.test:8000', url: 'http://my.radio.test:8000/live', genre: 'Custom' });
    expect(radioOf(services)?.id).toBe(station.id);
    const mine = row('my.radio.test:8000');
    expect(within(mine).getByText('my.radio.test:8000/live')).toBeTruthy();

    fireEvent.click(within(mine).getByTitle('Add to favorites'));
    expect(services.radio.favorites()[0]).toMatchObject({ id: station.id, genre: 'Custom' });
    fireEvent.click(within(mine).getByTitle('Remove station'));
    expect(radioOf(services)).toBeNull();
    expect(services.radio.customStations()).toEqual([]);
  });
});

describe('directory search', () => {
  function searchField() {
    return screen.getByRole('textbox', { name: 'Tap to search RadioBrowser' });
  }

  it('searches from the on-screen keyboard and physical keys and lists playable results', async () => {
    const services = setup();
    const search = screen.getByRole('button', { name: 'Search' }) as HTMLButtonElement;
    expect(search.disabled).toBe(true);
    fireEvent.click(searchField());
    fireEvent.click(screen.getByRole('button', { name: 'j' }));
    typeKeys('azx');
    fireEvent.keyDown(document.body, { key: 'Backspace' });
    expect(searchField().textContent).toBe('jaz');
    fireEvent.click(search);

    expect(await screen.findByText('2 results. Tap to listen')).toBeTruthy();
    expect(net.callsTo('/search')[0].url.searchParams.get('name')).toBe('jaz');
    expect(within(row('Jazz FM')).getByText('France · french · MP3 128k')).toBeTruthy();
    expect(within(row('Bare Stream')).getByText('https://bare.test/stream')).toBeTruthy();

    fireEvent.click(within(row('Jazz FM')).getByTitle('Add to favorites'));
    expect(services.radio.favorites()).toEqual([
      { id: 'uuid-jazz-fm', name: 'Jazz FM', url: 'https://jazz.test/live.mp3', genre: 'smooth jazz' },
    ]);
    expect(rows('Jazz FM')).toHaveLength(2);
    tap(rows('Jazz FM')[1]);
    expect(radioOf(services)).toEqual({ id: 'uuid-jazz-fm', name: 'Jazz FM', url: 'https://jazz.test/live.mp3', genre: 'Custom' });

    fireEvent.click(screen.getByText('Clear'));
    expect(searchField().textContent).not.toContain('jaz');
    expect(screen.queryByText('2 results. Tap to listen')).toBeNull();
  });

  it('tells when nothing was found and when the directory cannot be reached', async () => {
    directory = () => [];
    setup();
    fireEvent.click(searchField());
    typeKeys('zzz');
    fireEvent.keyDown(document.body, { key: 'Enter' });
    expect(await screen.findByText('No working stations found for “zzz”.')).toBeTruthy();

    directory = () => json({}, 503);
    fireEvent.keyDown(document.body, { key: 'Enter' });
    expect(await screen.findByText('RadioBrowser search failed. Check your internet connection.')).toBeTruthy();
    expect(screen.queryByText(/No working stations/)).toBeNull();
  });

  it('searches the whole directory for a genre from its page', async () => {
    setup();
    fireEvent.click(screen.getByText('Jazz'));
    fireEvent.click(screen.getByText('Search all Jazz stations'));
    expect(screen.getByText('Genres')).toBeTruthy();
    expect(searchField().textContent).toBe('Jazz');
    expect(await screen.findByText('2 results. Tap to listen')).toBeTruthy();
    const tags = net.callsTo('/search').map((call) => call.url.searchParams.get('tagList'));
    expect(tags).toContain('jazz');
    await waitFor(() => expect((screen.getByRole('button', { name: 'Search' }) as HTMLButtonElement).disabled).toBe(false));
  });
});
