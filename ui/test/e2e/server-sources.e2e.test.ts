// @vitest-environment node
// A music server as a source in the real interface: Debian's supysonic (behind the token adapter)
// on a folder of its own, connected through the setup form typed on a physical keyboard, alone
// and together with the local library; then a wrong password.

import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PASTEL_BLUES, makeMusicFolder, type AlbumFixture } from '../support/music-folder';
import { hasSupysonic, startSupysonic, type RunningSupysonic } from '../support/supysonic';
import { kioskReady, openKiosk, type Kiosk, type KioskPage } from './kiosk';

const SHOTS = '/tmp/shots';
const USER = 'jukebox';
const PASSWORD = 'night shift';

/** The server's albums: none of them in the local folder, one sharing its genre with it. */
const HARBOUR_LIGHTS: AlbumFixture = {
  artist: 'The Night Owls',
  album: 'Harbour Lights',
  genre: 'Soul',
  year: 1972,
  format: 'mp3',
  tracks: [{ title: 'Low Tide', track: 1 }],
};
const COPPER_SKY: AlbumFixture = {
  artist: 'Dana Reyes',
  album: 'Copper Sky',
  genre: 'Jazz',
  year: 1994,
  format: 'flac',
  tracks: [
    { title: 'Red Dust', track: 1 },
    { title: 'Open Road', track: 2 },
  ],
};

if (!hasSupysonic) console.warn('server source browser tests skipped: supysonic is not installed (apt-get install supysonic python3-waitress)');

/**
 * Script errors only: the generated albums have no cover images, so cover requests fail, and the
 * cross-origin probe of the server is refused (its streams carry no cross-origin header).
 */
const scriptErrors = (errors: string[]) =>
  errors.filter((text) => !text.startsWith('Failed to load resource') && !/\/rest\/ping' from origin .* CORS policy/.test(text));

/** The album names on the visible page's tiles, in order. */
const tileNames = (page: Page, names: readonly string[]) => async () =>
  (await visiblePage(page).locator('.album-tile').allTextContents()).map((text) => names.find((name) => text.includes(name)));

const visiblePage = (page: Page) => page.locator('.page:not([hidden])');

async function openTab(page: Page, label: string) {
  await page.getByRole('navigation', { name: 'Library' }).getByRole('button', { name: label }).click();
  await page.waitForTimeout(400); // past the frame's navigation guard
}

async function typeInto(page: Page, field: string, text: string) {
  await page.getByRole('textbox', { name: field }).click();
  await page.keyboard.type(text);
  await expect.poll(() => page.getByRole('textbox', { name: field }).textContent()).toBe(
    field === 'Password' ? '•'.repeat(text.length) : text,
  );
}

/** Records how far the interface's audio element gets, from the moment it is told to play. */
async function watchAudio(page: Page) {
  await page.evaluate(() => {
    const seen = { src: '', furthest: 0 };
    (window as unknown as { __audioSeen: typeof seen }).__audioSeen = seen;
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
      this.addEventListener('timeupdate', () => {
        seen.src = this.currentSrc;
        seen.furthest = Math.max(seen.furthest, this.currentTime);
      });
      return play.call(this);
    };
  });
}

const audioSeen = (page: Page) =>
  page.evaluate(() => (window as unknown as { __audioSeen: { src: string; furthest: number } }).__audioSeen);

/** Opens an album from the Albums tab, presses "Play Now" and waits until the audio has played a little. */
async function playAlbum(page: Page, album: AlbumFixture, fromBase: string) {
  await openTab(page, 'Albums');
  await visiblePage(page).getByText(album.album, { exact: true }).click();
  await visiblePage(page).getByRole('heading', { name: album.album }).waitFor();
  await page.waitForTimeout(400);
  await watchAudio(page);
  await visiblePage(page).getByRole('button', { name: 'Play Now' }).click();
  await page.locator('.np-title', { hasText: album.tracks[0].title }).waitFor({ timeout: 15_000 });
  await expect.poll(async () => (await audioSeen(page)).furthest, { timeout: 15_000 }).toBeGreaterThan(0.2);
  expect((await audioSeen(page)).src.startsWith(fromBase)).toBe(true);
}

describe.skipIf(!kioskReady || !hasSupysonic)('a music server as a source in the kiosk', { timeout: 90_000 }, () => {
  let kiosk: Kiosk;
  let supysonic: RunningSupysonic;
  let tmp = '';

  beforeAll(async () => {
    await mkdir(SHOTS, { recursive: true });
    tmp = await mkdtemp(path.join(os.tmpdir(), 'jl-server-e2e-'));
    const serverMusic = path.join(tmp, 'music');
    await makeMusicFolder(serverMusic, [HARBOUR_LIGHTS, COPPER_SKY]);
    [kiosk, supysonic] = await Promise.all([
      openKiosk(),
      startSupysonic(path.join(tmp, 'supysonic'), serverMusic, USER, PASSWORD),
    ]);
  }, 240_000);

  afterAll(async () => {
    await Promise.all([kiosk?.close(), supysonic?.stop()]);
    if (tmp) await rm(tmp, { recursive: true, force: true });
  });

  /**
   * The setup form after the agreement, with no stored choices; no crossfade, no biography
   * look-ups, and the album-art warm-up card already dismissed (it would cover the grid).
   */
  async function openSetup(): Promise<KioskPage> {
    const opened = await kiosk.openPage({
      connect: false,
      storage: { 'jl:eula.accepted': '1' },
      prefs: { crossfade: false, artistBios: false },
    });
    await opened.page.getByRole('button', { name: 'Start Listening' }).waitFor();
    return opened;
  }

  async function fillServer(page: Page, password: string) {
    await typeInto(page, 'Server address', supysonic.base);
    await typeInto(page, 'Username', USER);
    await typeInto(page, 'Password', password);
  }

  it('connects to the server alone, plays one of its albums and finds its songs by typing', async () => {
    const { page, errors, close } = await openSetup();
    await expect.poll(() => page.getByRole('radio', { name: /^Server/ }).getAttribute('aria-checked')).toBe('true');
    await fillServer(page, PASSWORD);
    await page.getByRole('button', { name: 'Start Listening' }).click();
    await page.locator('.frame-header').waitFor({ timeout: 30_000 });

    await openTab(page, 'Albums');
    const albums = visiblePage(page);
    await albums.getByText('2 albums').waitFor({ timeout: 15_000 });
    const serverAlbums = ['Copper Sky', 'Harbour Lights'];
    await expect.poll(tileNames(page, serverAlbums)).toEqual(serverAlbums);

    await playAlbum(page, HARBOUR_LIGHTS, supysonic.base);
    await expect(page.locator('.np-subtitle').textContent()).resolves.toBe(HARBOUR_LIGHTS.artist);

    await page.getByRole('button', { name: 'Search' }).first().click();
    await page.getByRole('searchbox', { name: 'Search' }).waitFor();
    await page.keyboard.type('open ro');
    await expect.poll(() => page.getByRole('searchbox', { name: 'Search' }).textContent()).toBe('open ro');
    await page.locator('.song-row-title', { hasText: /^Open Road$/ }).first().waitFor({ timeout: 10_000 });
    expect(scriptErrors(errors)).toEqual([]);
    await close();
  });

  it('merges the server with the local folder: albums, artists and genres of both, each playing', async () => {
    const { page, errors, close } = await openSetup();
    await page.getByRole('radio', { name: /^Both/ }).click();
    await fillServer(page, PASSWORD);
    await typeInto(page, 'Music folder on this device', kiosk.music);
    await page.getByRole('button', { name: 'Start Listening' }).click();
    await page.locator('.frame-header').waitFor({ timeout: 30_000 });

    await openTab(page, 'Albums');
    const albums = visiblePage(page);
    await albums.getByText('5 albums').waitFor({ timeout: 15_000 });
    const allAlbums = ['Abbey Road', 'Copper Sky', 'Harbour Lights', 'Kind of Blue', 'Pastel Blues'];
    await expect.poll(tileNames(page, allAlbums)).toEqual(allAlbums);
    // Only the folder's albums carry the "Local" badge.
    const badged = await albums.locator('.album-tile', { has: page.locator('.local-badge') }).allTextContents();
    expect(badged.map((text) => allAlbums.find((name) => text.includes(name)))).toEqual(['Abbey Road', 'Kind of Blue', 'Pastel Blues']);
    await page.waitForTimeout(1200); // past the tiles' entrance animation
    await page.screenshot({ path: `${SHOTS}/server-both.png` });

    await openTab(page, 'Artists');
    for (const artist of ['Dana Reyes', 'Miles Davis', 'Nina Simone', 'The Beatles', 'The Night Owls']) {
      await visiblePage(page).getByText(artist, { exact: true }).first().waitFor({ timeout: 10_000 });
    }
    await openTab(page, 'Genres');
    // Jazz is on both sources and shows once; soul is the server's only, rock the folder's only.
    for (const genre of [/^jazz/i, /^soul/i, /^rock/i]) {
      await expect.poll(() => visiblePage(page).getByRole('button', { name: genre }).count()).toBe(1);
    }

    await playAlbum(page, PASTEL_BLUES, kiosk.servers.local);
    await playAlbum(page, COPPER_SKY, supysonic.base);
    expect(scriptErrors(errors)).toEqual([]);
    await close();
  });

  it('shows the server refusal in the red box and keeps what was typed', async () => {
    const { page, close } = await openSetup();
    // The token adapter's own refusal carries no cross-origin header (a server sends one with
    // every JSON answer); add it so the page can read the answer.
    await page.route(`${supysonic.base}/rest/ping?**`, async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), 'access-control-allow-origin': '*' } });
    });
    await fillServer(page, 'wrong one');
    await page.getByRole('button', { name: 'Start Listening' }).click();
    await expect.poll(() => page.getByRole('alert').textContent(), { timeout: 15_000 }).toBe('Wrong username or password');
    await expect(page.getByRole('button', { name: 'Start Listening' }).isEnabled()).resolves.toBe(true);
    expect(await page.getByRole('textbox', { name: 'Server address' }).textContent()).toBe(supysonic.base);
    expect(await page.getByRole('textbox', { name: 'Username' }).textContent()).toBe(USER);
    await page.getByRole('button', { name: 'Show' }).click();
    expect(await page.getByRole('textbox', { name: 'Password' }).textContent()).toBe('wrong one');
    expect(await page.locator('.frame-header').count()).toBe(0);
    await close();
  });
});
