// @vitest-environment node
//
// The playback surfaces in the real interface against the real servers: play an album and follow
// it in the bar, open the lyrics of a song with an .lrc file, seek by dragging, reorder the queue
// by dragging selected entries, save the queue as a playlist, and read the phone-queue QR code.

import { execFile } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import jsQR from 'jsqr';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { scanFolder } from '../support/jivelantern-servers';
import { kioskReady, openKiosk, type Kiosk, type KioskPage } from './kiosk';

const run = promisify(execFile);
const SHOTS = '/tmp/shots';
const ARTIST = 'Test Quartet';
const ALBUM = 'Slow Burners';
const TRACKS = ['Long Fade', 'Second Wind', 'Third Rail', 'Fourth Wall'];
const TRACK_SECONDS = 120;
const LYRICS = '[00:00.50]Opening line\n[00:03.50]Middle line\n[00:55.00]Late line\n';

/** An album of two-minute tones, the first with timed lyrics beside it. */
async function addLongAlbum(music: string): Promise<void> {
  const folder = path.join(music, ARTIST, ALBUM);
  await mkdir(folder, { recursive: true });
  for (const [i, title] of TRACKS.entries()) {
    const base = path.join(folder, `0${i + 1} ${title}`);
    const tags = { title, artist: ARTIST, album_artist: ARTIST, album: ALBUM, genre: 'Jazz', date: '2001', track: String(i + 1) };
    await run('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-y',
      '-f', 'lavfi', '-i', `sine=frequency=${220 + 55 * i}:duration=${TRACK_SECONDS}`,
      ...Object.entries(tags).flatMap(([key, value]) => ['-metadata', `${key}=${value}`]),
      '-c:a', 'libmp3lame', '-b:a', '32k', `${base}.mp3`,
    ]);
  }
  await writeFile(path.join(folder, `01 ${TRACKS[0]}.lrc`), LYRICS);
}

/** Seconds shown as elapsed time in the bar. */
async function elapsed(page: Page): Promise<number> {
  const text = (await page.locator('.np-time-elapsed').textContent()) ?? '';
  const [minutes, seconds] = text.split(':').map(Number);
  return minutes * 60 + seconds;
}

async function queueTitles(page: Page): Promise<string[]> {
  return page.locator('[data-queue-row] .pl-title').allTextContents();
}

const suite = kioskReady ? describe : describe.skip;

suite('playback surfaces in the kiosk', () => {
  let kiosk: Kiosk;
  let kioskPage: KioskPage;
  let page: Page;

  beforeAll(async () => {
    await mkdir(SHOTS, { recursive: true });
    kiosk = await openKiosk();
    await addLongAlbum(kiosk.music);
    await scanFolder(kiosk.servers.local, kiosk.music);
    kioskPage = await kiosk.openPage({ prefs: { crossfade: false, artistBios: false } });
    page = kioskPage.page;
    // Nothing leaves the machine: outside look-ups are refused.
    await page.route(
      (url) => url.hostname !== '127.0.0.1' && url.hostname !== 'localhost',
      (route) => route.fulfill({ status: 404, body: '' }),
    );
  }, 180_000);

  afterAll(async () => {
    await kiosk?.close();
  });

  it('plays an album and shows it in the bar and the playlist', async () => {
    await expect(page.locator('.np-title').textContent()).resolves.toBe('Nothing playing');
    await page.locator('nav[aria-label="Library"]').getByText('Albums', { exact: true }).click();
    await page.getByText(ALBUM, { exact: true }).first().click();
    await page.getByRole('button', { name: 'Play Now' }).click();

    await page.locator('.np-title', { hasText: TRACKS[0] }).waitFor();
    await expect(page.locator('.np-subtitle').textContent()).resolves.toBe(ARTIST);
    await page.waitForFunction(() => document.querySelector('.np-time-elapsed')?.textContent !== '0:00');
    await expect(page.locator('.np-time-total').textContent()).resolves.toBe('2:00');
    expect(await queueTitles(page)).toEqual(TRACKS);
    await expect(page.locator('.pl-footer').textContent()).resolves.toBe(`4 songs · ${TRACKS[0]} playing`);
    // The album-art card of the first start would cover the screenshots.
    const gotIt = page.getByRole('button', { name: 'Got it' });
    if (await gotIt.isVisible()) await gotIt.click();
    await page.screenshot({ path: `${SHOTS}/playback-bar-panel.png` });
  }, 90_000);

  it('shows the lyrics with the current line following playback', async () => {
    await page.getByRole('button', { name: 'Lyrics' }).click();
    const view = page.getByRole('region', { name: 'Lyrics' }).or(page.locator('.ly-view'));
    await view.first().waitFor();
    await expect(page.locator('.ly-title').textContent()).resolves.toBe(TRACKS[0]);
    const current = page.locator('.ly-line[aria-current="true"]');
    await current.filter({ hasText: 'Middle line' }).waitFor({ timeout: 10_000 });
    expect(await page.locator('.ly-line').allTextContents()).toEqual(['Opening line', 'Middle line', 'Late line']);
    await page.screenshot({ path: `${SHOTS}/playback-lyrics.png` });
  }, 60_000);

  it('seeks by dragging, holding the thumb until playback arrives', async () => {
    const slider = page.getByRole('slider', { name: 'Seek' });
    const box = (await slider.boundingBox())!;
    const value = () => slider.evaluate((input) => Number((input as HTMLInputElement).value));
    const from = await value();
    // The thumb (26 px) travels the track less its width.
    const thumbX = (seconds: number) => box.x + 13 + ((box.width - 26) * seconds) / TRACK_SECONDS;
    const y = box.y + box.height / 2;
    const target = TRACK_SECONDS / 2;

    await page.mouse.move(thumbX(from), y);
    await page.mouse.down();
    await page.mouse.move(thumbX(target), y, { steps: 12 });
    // Record the slider every few milliseconds from just before the release.
    await slider.evaluate((input) => {
      const samples: number[] = [];
      (window as unknown as { seekSamples: number[] }).seekSamples = samples;
      const timer = setInterval(() => samples.push(Number((input as HTMLInputElement).value)), 20);
      setTimeout(() => clearInterval(timer), 1500);
    });
    await page.mouse.up();
    await page.waitForTimeout(1600);

    const samples = await page.evaluate(() => (window as unknown as { seekSamples: number[] }).seekSamples);
    expect(samples.length).toBeGreaterThan(5);
    expect(Math.min(...samples)).toBeGreaterThan(target - 3);
    expect(await elapsed(page)).toBeGreaterThanOrEqual(target - 3);
    await page.waitForFunction((at) => {
      const text = document.querySelector('.np-time-elapsed')?.textContent ?? '';
      const [m, s] = text.split(':').map(Number);
      return m * 60 + s > at;
    }, target);
    await page.locator('.ly-line[aria-current="true"]', { hasText: 'Late line' }).waitFor({ timeout: 10_000 });

    await page.getByRole('button', { name: 'Lyrics' }).click();
    await page.locator('.ly-view').waitFor({ state: 'detached' });
  }, 60_000);

  it('drags two selected entries to the front while the current song keeps playing', async () => {
    const rows = page.locator('[data-queue-row]');
    await rows.nth(1).click();
    await rows.nth(3).click();
    await expect(rows.nth(3).getAttribute('aria-pressed')).resolves.toBe('true');
    for (const name of ['Play', 'Deselect', 'Remove']) {
      const box = (await page.getByRole('complementary', { name: 'Playlist' }).getByRole('button', { name, exact: true }).boundingBox())!;
      expect(box.height, name).toBeGreaterThanOrEqual(44);
    }
    const before = await elapsed(page);

    const handle = (await rows.nth(3).locator('.pl-handle').boundingBox())!;
    const first = (await rows.nth(0).boundingBox())!;
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await page.mouse.down();
    await page.mouse.move(handle.x + handle.width / 2, first.y + 6, { steps: 15 });
    await expect(page.locator('.pl-drop-line').evaluate((line) => getComputedStyle(line).display)).resolves.toBe('block');
    await page.mouse.up();

    expect(await queueTitles(page)).toEqual([TRACKS[1], TRACKS[3], TRACKS[0], TRACKS[2]]);
    await expect(rows.nth(2).getAttribute('aria-current')).resolves.toBe('true');
    // The tap that ended the drag selected nothing, and the selection is gone.
    expect(await rows.evaluateAll((all) => all.map((row) => row.getAttribute('aria-pressed')))).toEqual([
      'false', 'false', 'false', 'false',
    ]);
    await expect(page.locator('.np-title').textContent()).resolves.toBe(TRACKS[0]);
    await page.waitForFunction((at) => {
      const [m, s] = (document.querySelector('.np-time-elapsed')?.textContent ?? '').split(':').map(Number);
      return m * 60 + s >= at + 2;
    }, before);
  }, 60_000);

  it('saves the queue as a playlist on this device', async () => {
    await page.getByRole('button', { name: 'Save playlist' }).click();
    const dialog = page.getByRole('dialog', { name: 'Save playlist' });
    await dialog.waitFor();
    await dialog.getByText('Saves to this device (local songs can’t live on the server).').waitFor();
    await page.keyboard.type('Road Tri');
    await dialog.getByRole('button', { name: 'p', exact: true }).click();
    await expect(dialog.locator('.sp-name-text').textContent()).resolves.toBe('Road Trip');
    await page.screenshot({ path: `${SHOTS}/playback-save-dialog.png` });
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });

    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('jl:playlists') ?? '[]'));
    expect(stored).toHaveLength(1);
    expect(stored[0].name).toBe('Road Trip');
    expect(stored[0].songs.map((song: { title: string }) => song.title)).toEqual([TRACKS[1], TRACKS[3], TRACKS[0], TRACKS[2]]);
  }, 60_000);

  it('shows the guest address as a QR code in the phone-queue panel', async () => {
    await page.getByRole('button', { name: 'Phone Queue' }).click();
    const panel = page.getByRole('dialog', { name: 'Phone Queue' });
    await panel.waitFor();
    const address = kiosk.servers.urls[0];
    await expect(panel.locator('.pq-address').textContent()).resolves.toBe(address);
    await page.screenshot({ path: `${SHOTS}/playback-phone-queue.png` });

    const image = await panel.locator('canvas').evaluate((canvas) => {
      const c = canvas as HTMLCanvasElement;
      const data = c.getContext('2d')!.getImageData(0, 0, c.width, c.height);
      return { width: data.width, height: data.height, pixels: Array.from(data.data) };
    });
    expect(image.width).toBe(200);
    const code = jsQR(Uint8ClampedArray.from(image.pixels), image.width, image.height);
    expect(code?.data).toBe(address);

    await panel.getByRole('button', { name: 'Close' }).click();
    await panel.waitFor({ state: 'detached' });
    // Covers are missing from the generated folder; anything else failing is a fault.
    expect(kioskPage.errors.filter((error) => !error.startsWith('Failed to load resource'))).toEqual([]);
  }, 60_000);
});
