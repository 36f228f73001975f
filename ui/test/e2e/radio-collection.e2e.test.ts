// @vitest-environment node
//
// The radio, Auto DJ and Playlists tabs in the real interface: a custom station streamed from a
// local HTTP server through the local server's relay, favourites, a directory search answered by
// request routing, starred songs in the Auto DJ tree and a saved playlist loaded into the queue.

import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Song } from '../../src/engine/types';
import { kioskReady, openKiosk, type Kiosk, type KioskPage } from './kiosk';

const run = promisify(execFile);
const SHOTS = '/tmp/shots';

/** A station: the same short MP3 to every listener, sent as a live stream (no length). */
async function stationServer() {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'jl-station-'));
  const file = path.join(dir, 'tone.mp3');
  await run('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=frequency=330:duration=30', '-c:a', 'libmp3lame', '-b:a', '128k', '-y', file]);
  const body = await readFile(file);
  const requests: string[] = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url ?? '');
    response.writeHead(200, { 'Content-Type': 'audio/mpeg', 'Cache-Control': 'no-store' });
    response.end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/live.mp3`,
    requests,
    close: async () => {
      await new Promise((resolve) => server.close(resolve));
      await rm(dir, { recursive: true, force: true });
    },
  };
}

/** The local library server's Subsonic answer for a method. */
async function subsonic(kiosk: Kiosk, method: string, params: Record<string, string> = {}) {
  const query = new URLSearchParams({ u: 'kiosk', v: '1.16.1', c: 'test', f: 'json', ...params });
  const answer = (await (await fetch(`${kiosk.servers.local}/rest/${method}?${query}`)).json()) as {
    'subsonic-response': Record<string, unknown>;
  };
  return answer['subsonic-response'];
}

async function albumSongs(kiosk: Kiosk, name: string): Promise<{ id: string; songs: Song[] }> {
  const list = (await subsonic(kiosk, 'getAlbumList2', { type: 'alphabeticalByName', size: '50' })) as {
    albumList2: { album: { id: string; name: string }[] };
  };
  const album = list.albumList2.album.find((entry) => entry.name === name);
  if (!album) throw new Error(`no album ${name}`);
  const detail = (await subsonic(kiosk, 'getAlbum', { id: album.id })) as { album: { song: Song[] } };
  return { id: album.id, songs: detail.album.song.map((song) => ({ ...song, source: 'local', localId: song.id })) };
}

const DIRECTORY_ANSWER = [
  {
    stationuuid: 'routed-1',
    name: 'Routed Jazz Radio',
    url: 'http://routed.test/jazz',
    url_resolved: 'http://routed.test/jazz.mp3',
    tags: 'jazz,smooth',
    clickcount: 500,
    lastcheckok: 1,
    country: 'Norway',
    language: 'norwegian',
    codec: 'MP3',
    bitrate: 128,
  },
  { stationuuid: 'routed-2', name: 'Broken One', url: 'http://x.test/a', tags: '', clickcount: 900, lastcheckok: 0 },
];

/** The interface's one audio element, found when it is told to play. */
async function watchAudio(page: Page) {
  await page.evaluate(() => {
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
      (window as unknown as { __testAudio?: HTMLMediaElement }).__testAudio = this;
      return play.call(this);
    };
  });
}

async function audioState(page: Page) {
  return page.evaluate(() => {
    const audio = (window as unknown as { __testAudio?: HTMLMediaElement }).__testAudio;
    return audio ? { src: audio.currentSrc, paused: audio.paused, time: audio.currentTime } : null;
  });
}

async function openTab(page: Page, label: string) {
  await page.locator('header').getByText(label, { exact: true }).click();
}

describe.skipIf(!kioskReady)('radio and collection tabs in the kiosk', () => {
  let kiosk: Kiosk;
  let station: Awaited<ReturnType<typeof stationServer>>;
  let view: KioskPage;
  let page: Page;
  let kindOfBlue: { id: string; songs: Song[] };

  beforeAll(async () => {
    station = await stationServer();
    kiosk = await openKiosk({ servers: { allowLoopbackRadio: true } });
    kindOfBlue = await albumSongs(kiosk, 'Kind of Blue');
    const playlist = { id: 'pl-e2e', name: 'Late Night Mix', createdAt: new Date().toISOString(), songs: kindOfBlue.songs };
    view = await kiosk.openPage({
      // The album-art card of the first start would cover the screenshots.
      storage: { 'jl:playlists': JSON.stringify([playlist]) },
    });
    page = view.page;
    await watchAudio(page);
    await page.route(/api\.radio-browser\.info\/json\/stations\/search/, (route) =>
      route.fulfill({
        status: 200,
        headers: { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*' },
        contentType: 'application/json',
        body: JSON.stringify(DIRECTORY_ANSWER),
      }),
    );
  }, 180_000);

  afterAll(async () => {
    await kiosk?.close();
    await station?.close();
  });

  it('adds a custom station, plays it through the relay and keeps it as a favourite', async () => {
    await openTab(page, 'Radio');
    await page.getByText('Internet Radio').waitFor();
    await page.screenshot({ path: `${SHOTS}/radio-collection-radio.png` });

    await page.getByText('Add station', { exact: true }).click();
    await page.getByRole('textbox', { name: 'Station name' }).click();
    await page.keyboard.type('Loopback FM');
    await page.getByRole('textbox', { name: 'Stream URL' }).click();
    await page.keyboard.type(station.url);
    await page.getByRole('button', { name: 'Save & play' }).click();

    await expect.poll(() => page.locator('.radio-status').textContent(), { timeout: 10_000 }).toBe('● LIVE — Loopback FM');
    await expect
      .poll(async () => {
        const audio = await audioState(page);
        return audio !== null && !audio.paused && audio.time > 0.3;
      }, { timeout: 15_000 })
      .toBe(true);
    const audio = await audioState(page);
    expect(audio?.src).toContain(`${kiosk.servers.local}/radio/stream?url=${encodeURIComponent(station.url)}`);
    expect(station.requests.length).toBeGreaterThan(0);
    await expect.poll(() => page.getByText('Internet Radio · tap to stop').count()).toBe(1);

    const mine = page.locator('.radio-row', { hasText: '127.0.0.1' });
    await mine.getByTitle('Add to favorites').click();
    const favorites = page.locator('.radio-section').first();
    await expect.poll(() => favorites.locator('.radio-row-name').allTextContents()).toEqual(['Loopback FM']);
    await page.screenshot({ path: `${SHOTS}/radio-collection-radio-playing.png` });

    // Tapping the playing station stops it.
    await favorites.locator('.radio-row-main').click();
    await expect.poll(() => page.locator('.radio-status').textContent()).toBe('Tap a genre to open its stations');
  }, 60_000);

  it('searches the station directory (answered by routing) and lists the playable stations', async () => {
    await page.getByRole('textbox', { name: 'Tap to search RadioBrowser' }).click();
    await page.keyboard.type('jazz');
    await page.keyboard.press('Enter');
    await page.getByText('1 result. Tap to listen').waitFor({ timeout: 10_000 });
    const result = page.locator('.radio-row', { hasText: 'Routed Jazz Radio' });
    expect(await result.locator('.radio-row-sub').textContent()).toBe('Norway · norwegian · MP3 128k');
    expect(await page.getByText('Broken One').count()).toBe(0);
    await page.screenshot({ path: `${SHOTS}/radio-collection-radio-search.png` });

    // A genre page: physical typing jumps through its station names.
    await page.getByRole('button', { name: /^Jazz\s/ }).click();
    await page.getByText('Search all Jazz stations').waitFor();
    await page.keyboard.type('ra');
    await page.getByText('Jumping to: ra').waitFor();
    await page.screenshot({ path: `${SHOTS}/radio-collection-radio-genre.png` });
    await page.getByRole('button', { name: 'Back' }).click();
  }, 30_000);

  it('shows starred albums and songs in the Auto DJ tree', async () => {
    const abbeyRoad = await albumSongs(kiosk, 'Abbey Road');
    await subsonic(kiosk, 'star', { albumId: kindOfBlue.id });
    for (const song of kindOfBlue.songs) await subsonic(kiosk, 'star', { id: song.id });
    await subsonic(kiosk, 'star', { id: abbeyRoad.songs[0].id });

    await openTab(page, 'Auto DJ');
    await page.getByText('2 artists · 3 picks').waitFor({ timeout: 10_000 });
    await page.getByText('Miles Davis', { exact: true }).click();
    await page.getByText('Kind of Blue', { exact: true }).click();
    expect(await page.locator('.coll-song-title').allTextContents()).toEqual(['So What', 'Freddie Freeloader']);
    await page.getByText('The Beatles', { exact: true }).click();
    await page.getByText('Abbey Road', { exact: true }).click();
    await page.getByText('Come Together', { exact: true }).waitFor();
    await page.screenshot({ path: `${SHOTS}/radio-collection-autodj.png` });
  }, 30_000);

  it('loads a saved playlist from the Playlists tab into the queue and plays it', async () => {
    await openTab(page, 'Playlists');
    const entry = page.locator('.coll-playlist', { hasText: 'Late Night Mix' });
    await entry.waitFor({ timeout: 10_000 });
    expect(await entry.textContent()).toContain('2 songs');
    await page.screenshot({ path: `${SHOTS}/radio-collection-playlists.png` });
    await entry.locator('.coll-playlist-load').click();
    await expect
      .poll(async () => {
        const audio = await audioState(page);
        return audio !== null && audio.src.includes(kindOfBlue.songs[0].id) && !audio.paused;
      }, { timeout: 15_000 })
      .toBe(true);
    // Missing covers fail to load and show icons; anything else is a fault.
    expect(view.errors.filter((error) => !error.startsWith('Failed to load resource'))).toEqual([]);
  }, 30_000);
});
