// @vitest-environment node
// Browsing the library in the real interface: the albums grid with its letter rail, an album
// played by double tap, the artist → album → back chain, and the genre and year pages.

import { mkdir } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEFAULT_ALBUMS, kioskReady, openKiosk, type Kiosk, type KioskPage } from './kiosk';
import type { AlbumFixture } from '../support/music-folder';

const SHOTS = '/tmp/shots';

/** Enough albums (and artists) for the letter rail: one per initial, and one filed under "#". */
const MORE_ALBUMS: AlbumFixture[] = [...'BCDEFGHJLORSTUWZ', '4'].map((initial, i) => ({
  artist: `${initial}${initial === '4' ? ' Tops' : 'ex Quartet'}`,
  album: `${initial === '4' ? '4 Seasons' : `${initial}aylight Sessions`}`,
  genre: i % 2 === 0 ? 'Rock' : 'Soul',
  year: 1970 + i,
  format: 'flac',
  tracks: [{ title: `Track ${initial}`, track: 1 }],
}));

const visiblePage = (page: Page) => page.locator('.page:not([hidden])');
const pause = (page: Page) => page.waitForTimeout(400); // past the frame's navigation guard

async function openTab(page: Page, label: string) {
  await page.getByRole('navigation', { name: 'Library' }).getByRole('button', { name: label }).click();
  await pause(page);
}

describe.skipIf(!kioskReady)('library browsing in the kiosk', { timeout: 90_000 }, () => {
  let kiosk: Kiosk;
  let kp: KioskPage;
  let page: Page;

  beforeAll(async () => {
    await mkdir(SHOTS, { recursive: true });
    kiosk = await openKiosk({ albums: [...DEFAULT_ALBUMS, ...MORE_ALBUMS] });
    kp = await kiosk.openPage();
    page = kp.page;
    // Album notes ask public services: answer them with nothing found.
    await kp.context.route(/musicbrainz\.org|wikipedia\.org/, (route) =>
      route.fulfill({ json: { releases: [], query: { search: [], pages: {} } } }),
    );
  }, 600_000);

  afterAll(async () => {
    await kiosk?.close();
  });

  it('shows every album in the grid and jumps with the letter rail', async () => {
    await openTab(page, 'Albums');
    const albums = visiblePage(page);
    await albums.getByRole('heading', { name: 'All Albums' }).waitFor();
    await albums.getByText('20 albums').waitFor();
    await albums.getByText('Kind of Blue').waitFor();
    await page.waitForTimeout(700);
    await page.screenshot({ path: `${SHOTS}/browse-albums.png` });

    const rail = albums.getByTestId('letter-rail');
    const box = (await rail.boundingBox())!;
    const scroller = albums.locator('.page-scroll');
    await page.mouse.click(box.x + box.width - 8, box.y + box.height - 4);
    await expect.poll(() => albums.getByRole('status').textContent()).toBe('Z');
    const bottom = await scroller.evaluate((el) => [el.scrollTop, el.scrollHeight - el.clientHeight]);
    expect(bottom[0]).toBeGreaterThan(0);
    expect(bottom[0]).toBeCloseTo(bottom[1], 0);
    await albums.getByText('Zaylight Sessions').waitFor();

    await page.mouse.click(box.x + box.width - 8, box.y + 4);
    await expect.poll(() => albums.getByRole('status').textContent()).toBe('#');
    expect(await scroller.evaluate((el) => el.scrollTop)).toBe(0);
  });

  it('opens an album and plays a double-tapped song', async () => {
    await visiblePage(page).getByText('Pastel Blues').click();
    const detail = visiblePage(page);
    await detail.getByRole('heading', { name: 'Pastel Blues' }).waitFor();
    await detail.getByText('Tap to select · double-tap to play').waitFor();
    await page.waitForTimeout(500);
    await page.screenshot({ path: `${SHOTS}/browse-album-detail.png` });

    const row = detail.locator('.song-row', { hasText: 'Sinnerman' });
    await row.dblclick();
    await expect.poll(() => row.getAttribute('class')).toContain('song-row-current');
    expect(await row.getAttribute('aria-pressed')).toBe('false');
    await row.getByLabel('Playing').waitFor({ timeout: 15_000 });
  });

  it('returns to the albums grid where it was scrolled', async () => {
    await openTab(page, 'Albums');
    const albums = visiblePage(page);
    await albums.getByText('20 albums').waitFor();
    const box = (await albums.getByTestId('letter-rail').boundingBox())!;
    await page.mouse.click(box.x + box.width - 8, box.y + box.height - 4);
    await expect.poll(() => albums.getByRole('status').textContent()).toBe('Z');
    const scrolled = await albums.locator('.page-scroll').evaluate((el) => el.scrollTop);
    expect(scrolled).toBeGreaterThan(0);
    await pause(page);
    await albums.getByText('Zaylight Sessions').click();
    await visiblePage(page).getByRole('heading', { name: 'Zaylight Sessions' }).waitFor();
    await pause(page);
    await visiblePage(page).getByRole('button', { name: 'Back' }).click();
    await visiblePage(page).getByRole('heading', { name: 'All Albums' }).waitFor();
    // The rows come back a frame or two after the page is shown; the offset follows them.
    await expect
      .poll(() => visiblePage(page).locator('.page-scroll').evaluate((el) => el.scrollTop), { timeout: 3000 })
      .toBe(scrolled);
    await pause(page);
  });

  it('walks album → artist → album and back along the same chain', async () => {
    await openTab(page, 'Albums');
    await visiblePage(page).getByText('Kind of Blue').click();
    await visiblePage(page).getByRole('heading', { name: 'Kind of Blue' }).waitFor();
    await pause(page);
    const artistLink = visiblePage(page).getByRole('button', { name: 'Miles Davis' });
    expect((await artistLink.boundingBox())!.height).toBeGreaterThanOrEqual(44);
    await artistLink.click();
    const artist = visiblePage(page);
    await artist.getByRole('heading', { name: 'Miles Davis' }).waitFor();
    await artist.getByText('1 album', { exact: true }).waitFor();
    await page.waitForTimeout(500);
    await page.screenshot({ path: `${SHOTS}/browse-artist-detail.png` });
    await pause(page);

    await artist.locator('.album-tile', { hasText: 'Kind of Blue' }).click();
    await visiblePage(page).getByText('Album', { exact: true }).waitFor();
    await pause(page);
    const back = async (heading: string) => {
      await visiblePage(page).getByRole('button', { name: 'Back' }).click();
      await visiblePage(page).getByRole('heading', { name: heading }).waitFor();
      await pause(page);
    };
    await back('Miles Davis');
    await back('Kind of Blue');
    await back('All Albums');
  });

  it('opens the artist page from the artists grid', async () => {
    await openTab(page, 'Artists');
    const artists = visiblePage(page);
    await artists.getByRole('heading', { name: 'Artists' }).waitFor();
    await artists.getByTestId('letter-rail').waitFor();
    await artists.getByText('Nina Simone').click();
    await visiblePage(page).getByRole('heading', { name: 'Nina Simone' }).waitFor();
    await visiblePage(page).locator('.album-tile', { hasText: 'Pastel Blues' }).waitFor();
  });

  it('shows genre and year pages', async () => {
    await openTab(page, 'Genres');
    // The local library reports genres in lower case.
    await visiblePage(page).getByRole('button', { name: /^jazz/ }).click();
    const genre = visiblePage(page);
    await genre.getByRole('heading', { name: 'jazz' }).waitFor();
    await genre.getByText('2 albums', { exact: true }).waitFor();
    await genre.locator('.album-tile', { hasText: 'Kind of Blue' }).waitFor();
    await genre.locator('.album-tile', { hasText: 'Pastel Blues' }).waitFor();

    await openTab(page, 'Years');
    await visiblePage(page).getByRole('button', { name: /^1959/ }).click();
    const year = visiblePage(page);
    await year.getByRole('heading', { name: '1959' }).waitFor();
    await year.getByText('1 album · 2 songs').waitFor();
    await year.locator('.album-tile', { hasText: 'Kind of Blue' }).waitFor();
    // The generated albums have no covers: their cover requests fail, which the page logs.
    expect(kp.errors.filter((error) => !error.startsWith('Failed to load resource'))).toEqual([]);
  });
});
