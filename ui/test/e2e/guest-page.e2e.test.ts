// @vitest-environment node
//
// The guest page on a phone-sized browser against the project's own servers: the kiosk's side
// (publishing the queue, draining adds and controls, setting the theme) is played by this test
// over loopback and the servers' command input, the guest's side by Chromium.

import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { KIND_OF_BLUE, hasFfmpeg, makeMusicFolder } from '../support/music-folder';
import { SERVERS_BIN, hasServersBin, scanFolder, startServers, type RunningServers } from '../support/jivelantern-servers';

const CHROMIUM = '/usr/bin/chromium';
const hasChromium = existsSync(CHROMIUM);
const ffmpegReady = await hasFfmpeg();
const ready = hasChromium && hasServersBin && ffmpegReady;
if (!ready) {
  console.warn(
    `guest page browser tests skipped: needs ${CHROMIUM}, ffmpeg and ${SERVERS_BIN} (build the jivelantern-servers target)`,
  );
}

async function json<T>(url: string, init?: RequestInit): Promise<T> {
  const response = await fetch(url, init);
  return (await response.json()) as T;
}


const HOSTILE_TITLE = '<img src=x onerror="window.pwned=1">Boom</b>';

describe.skipIf(!ready)('guest page in a phone browser', { timeout: 30_000 }, () => {
  let dir = '';
  let servers: RunningServers;
  let browser: Browser;
  let page: Page;
  const pageErrors: string[] = [];

  const current = {
    id: 'song-1', source: 'local', title: 'So What', artist: 'Miles Davis', album: 'Kind of Blue',
    albumId: 'alb', duration: 200, track: 1,
  };

  beforeAll(async () => {
    dir = await mkdtemp(path.join(os.tmpdir(), 'jl-guest-e2e-'));
    const music = path.join(dir, 'music');
    await makeMusicFolder(music, [KIND_OF_BLUE]);
    servers = await startServers(path.join(dir, 'data'));
    await scanFolder(servers.local, music);
    const published = await json(`${servers.queue}/api/state`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        items: [current, { id: 'song-2', title: HOSTILE_TITLE, artist: 'Eve', duration: 61, addedBy: '<i>Eve</i>' }],
        current,
        positionMs: 50_000,
        volume: 40,
        playing: true,
        muted: false,
        currentStarred: false,
      }),
    });
    expect(published).toEqual({ ok: true });

    browser = await chromium.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
    });
    const context = await browser.newContext({
      viewport: { width: 390, height: 844 },
      deviceScaleFactor: 2,
      isMobile: true,
      hasTouch: true,
    });
    page = await context.newPage();
    page.setDefaultTimeout(10_000);
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.goto(`${servers.queue}/`);
  }, 120_000);

  afterAll(async () => {
    await browser?.close();
    await servers?.stop();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it('shows the current song and the queue, with guests\' texts as plain text', async () => {
    await page.waitForFunction(() => document.getElementById('now-title')?.textContent === 'So What');
    expect(await page.textContent('#now-sub')).toBe('Miles Davis · Kind of Blue');
    expect(await page.textContent('#total')).toBe('3:20');
    expect(await page.textContent('#queue-count')).toBe('2 songs · 4:21');
    expect(await page.textContent('#volume-value')).toBe('40%');

    const titles = await page.$$eval('#queue-rows .title', (nodes) => nodes.map((n) => n.textContent));
    expect(titles).toEqual(['So What', HOSTILE_TITLE]);
    expect(await page.$$eval('#queue-rows .row', (rows) => rows.map((r) => r.classList.contains('current')))).toEqual([true, false]);
    expect(await page.textContent('#queue-rows .chip')).toBe('+ added by <i>Eve</i>');
    expect(await page.$$('#queue-rows img[src="x"], #queue-rows i')).toHaveLength(0);
    expect(await page.evaluate(() => (window as unknown as { pwned?: number }).pwned)).toBeUndefined();
  });

  it('adds a found song under the guest\'s name, which the kiosk then drains', async () => {
    await page.fill('#name', '  Ann ');
    await page.press('#name', 'Tab');
    expect(await page.evaluate(() => localStorage.getItem('jl:guest.name'))).toBe('Ann');

    await page.fill('#query', 'f');
    await page.waitForTimeout(600);
    expect(await page.isHidden('#results')).toBe(true);
    expect(await page.inputValue('#query')).toBe('f');

    await page.fill('#query', 'freddie');
    await page.waitForSelector('#results:not(.hidden) #result-rows .row');
    expect(await page.textContent('#results-count')).toBe('1');
    expect(await page.textContent('#result-rows .title')).toBe('Freddie Freeloader');
    await page.tap('#result-rows .add');
    await page.waitForFunction(() => document.getElementById('toast')?.textContent === 'Added: Freddie Freeloader as Ann');
    expect(await page.textContent('#result-rows .add')).toBe('✓');

    const pending = await json<{ songs: Record<string, unknown>[] }>(`${servers.queue}/api/pending`);
    expect(pending.songs).toHaveLength(1);
    expect(pending.songs[0]).toMatchObject({ title: 'Freddie Freeloader', source: 'local', artist: 'Miles Davis', addedBy: 'Ann' });

    await page.fill('#query', 'zzzz nothing');
    await page.press('#query', 'Enter');
    await page.waitForFunction(() => document.getElementById('no-matches')?.textContent === 'No matches for "zzzz nothing"');
    expect(await page.textContent('#results-count')).toBe('0');
    await page.tap('#clear-results');
    expect(await page.isHidden('#results')).toBe(true);
    expect(await page.inputValue('#query')).toBe('');
  });

  /** Drains the controls box, as the kiosk does, until count controls have arrived. */
  async function drainControls(count: number): Promise<{ action: string; value: unknown }[]> {
    const controls: { action: string; value: unknown }[] = [];
    const deadline = Date.now() + 10_000;
    while (controls.length < count && Date.now() < deadline) {
      controls.push(...(await json<{ controls: typeof controls }>(`${servers.queue}/api/controls`)).controls);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return controls;
  }

  it('sends the transport controls to the kiosk', async () => {
    await drainControls(0);
    await page.tap('#play');
    await page.tap('#next');
    await page.tap('#star');
    await page.tap('#mute');
    await page.tap('#queue-rows .row:nth-child(2) .remove');
    expect(await drainControls(5)).toEqual([
      { action: 'play_pause', value: null },
      { action: 'next', value: null },
      { action: 'star', value: null },
      { action: 'toggle_mute', value: null },
      { action: 'remove', value: 1, id: 'song-2' },
    ]);

    // Dragging the seek bar to three quarters of the 200 s song ends with a seek to 150 s.
    const bar = (await page.locator('#bar').boundingBox())!;
    const y = bar.y + bar.height / 2;
    await page.mouse.move(bar.x + bar.width * 0.1, y);
    await page.mouse.down();
    await page.mouse.move(bar.x + bar.width * 0.5, y, { steps: 5 });
    await page.mouse.move(bar.x + bar.width * 0.75, y, { steps: 5 });
    expect(await page.textContent('#elapsed')).toBe('2:30');
    await page.mouse.up();
    const seeks = await drainControls(2);
    expect(seeks.every((c) => c.action === 'seek' && typeof c.value === 'number')).toBe(true);
    expect(seeks.at(-1)).toEqual({ action: 'seek', value: 150 });
  });

  it('follows the kiosk\'s accent colour within about a second', async () => {
    const accent = () =>
      page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--jade-400').trim());
    expect(await accent()).toBe('#2dd4bf');
    await servers.command('set_theme', { vars: '--jade-400:#ff3366;' });
    const changed = Date.now();
    await page.waitForFunction(
      () => getComputedStyle(document.documentElement).getPropertyValue('--jade-400').trim() === '#ff3366',
      undefined,
      { timeout: 3000 },
    );
    expect(Date.now() - changed).toBeLessThan(2000);
    await servers.command('set_theme', { vars: '' });
    await page.waitForFunction(
      () => getComputedStyle(document.documentElement).getPropertyValue('--jade-400').trim() === '#2dd4bf',
      undefined,
      { timeout: 3000 },
    );
    expect(pageErrors).toEqual([]);
  });

  it('keeps its last view while the server is busy and asks for a reload once its token is gone', async () => {
    await page.waitForFunction(() => document.getElementById('now-title')?.textContent === 'So What');
    await page.route('**/api/queue', (route) =>
      route.fulfill({ status: 503, contentType: 'application/json', body: '{"error":"busy"}' }),
    );
    await page.waitForTimeout(2500);  // two polls or more, all busy
    expect(await page.textContent('#now-title')).toBe('So What');
    expect(await page.$$eval('#queue-rows .row', (rows) => rows.length)).toBe(2);
    await page.unroute('**/api/queue');

    // The server dropped the page's token (it keeps only the latest ones).
    await page.route('**/api/control', (route) =>
      route.continue({ headers: { ...route.request().headers(), 'x-jl-token': '0'.repeat(32) } }),
    );
    await page.tap('#next');
    await page.waitForFunction(() => document.getElementById('toast')?.textContent === 'Reload the page');
    await page.unroute('**/api/control');
    expect(pageErrors).toEqual([]);
  });
});
