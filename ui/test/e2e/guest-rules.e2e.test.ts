// @vitest-environment node
//
// The venue's rules for guests in real browsers against the real servers: the kiosk interface
// with fair turns on and skipping switched off, and two phones on the guest page taking turns.

import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AlbumFixture } from '../support/music-folder';
import { kioskReady, openKiosk, type Kiosk, type KioskPage } from './kiosk';

const suite = kioskReady ? describe : describe.skip;

/** Songs long enough that the first one is still playing when the last guest has added. */
const LONG_NIGHT: AlbumFixture = {
  artist: 'Night Owls',
  album: 'Long Night',
  genre: 'Ambient',
  year: 2001,
  format: 'mp3',
  tracks: ['Dusk', 'Neon', 'Midnight', 'Dawn'].map((title, i) => ({ title, track: i + 1, seconds: 120 })),
};

interface PublishedQueue {
  items: { title: string; mine?: boolean }[];
  rules: Record<string, unknown>;
}

suite('guests taking turns under the venue\'s rules', () => {
  let kiosk: Kiosk;
  let kioskPage: KioskPage;
  let phones: Browser;

  beforeAll(async () => {
    kiosk = await openKiosk({ albums: [LONG_NIGHT] });
    kioskPage = await kiosk.openPage({
      prefs: { artistBios: false, phoneQueue: true, crossfade: false, guestFairTurns: true, guestSkip: false },
    });
    phones = await chromium.launch({ executablePath: '/usr/bin/chromium' });
  }, 180_000);

  afterAll(async () => {
    await phones?.close();
    await kiosk?.close();
  });

  async function openPhone(name: string): Promise<Page> {
    const context = await phones.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    const page = await context.newPage();
    page.setDefaultTimeout(15_000);
    await page.goto(`${kiosk.servers.queue}/`);
    await page.fill('#name', name);
    await page.press('#name', 'Tab');
    return page;
  }

  async function add(phone: Page, title: string): Promise<void> {
    await phone.fill('#query', title);
    const row = phone.locator('#result-rows .row', { hasText: title });
    await row.locator('.add').tap();
    await phone.waitForFunction((text) => document.getElementById('toast')?.textContent?.startsWith(`Added: ${text}`), title);
  }

  async function queue(phone: Page): Promise<PublishedQueue> {
    return phone.evaluate(async () => {
      const id = localStorage.getItem('jl:guest.id') ?? '';
      return (await (await fetch('/api/queue', { headers: { 'X-JL-Guest': id } })).json()) as PublishedQueue;
    });
  }

  it('places each phone\'s songs in turns and tells the guest when they play', async () => {
    const ann = await openPhone('Ann');
    const bo = await openPhone('Bo');
    await add(ann, 'Dusk');
    // The first song starts at once; the rules reach the server with the kiosk's next publish.
    await expect.poll(async () => (await queue(ann)).items.map((item) => item.title), { timeout: 10_000 }).toEqual(['Dusk']);
    await add(ann, 'Neon');
    await add(ann, 'Midnight');
    await expect.poll(async () => (await queue(ann)).items.length, { timeout: 10_000 }).toBe(3);
    await add(bo, 'Dawn');
    await expect
      .poll(async () => (await queue(ann)).items.map((item) => item.title), { timeout: 10_000 })
      .toEqual(['Dusk', 'Neon', 'Dawn', 'Midnight']);

    // The kiosk's playlist shows the same order.
    const panel = kioskPage.page;
    await expect.poll(() => panel.locator('.np-title').textContent(), { timeout: 10_000 }).toBe('Dusk');

    // Ann's own waiting songs say when they play; Bo's song is not Ann's.
    const fourRows = () => document.querySelectorAll('#queue-rows .row').length === 4;
    await ann.waitForFunction(fourRows);
    await bo.waitForFunction(fourRows);
    expect(await ann.locator('#queue-rows .plays-in').allTextContents()).toEqual([
      'plays in about 2 min',
      'plays in about 6 min',
    ]);
    expect(await bo.locator('#queue-rows .plays-in').allTextContents()).toEqual(['plays in about 4 min']);

    // A song already waiting is refused under fair turns.
    await bo.fill('#query', 'Neon');
    await bo.locator('#result-rows .row', { hasText: 'Neon' }).locator('.add').tap();
    await bo.waitForFunction(() => document.getElementById('toast')?.textContent === 'Already in the queue');
  }, 120_000);

  it('hides skipping on the phones and refuses a crafted skip', async () => {
    const phone = await openPhone('Cy');
    await phone.waitForSelector('.rule-note');
    expect(await phone.locator('.rule-note').allTextContents()).toEqual(['Skipping is switched off here']);
    expect(await phone.isHidden('#next')).toBe(true);
    expect(await phone.isHidden('#prev')).toBe(true);
    expect(await phone.isVisible('#play')).toBe(true);

    const answer = await phone.evaluate(async () => {
      const token = /const TOKEN = "([^"]+)"/.exec(document.documentElement.innerHTML)?.[1] ?? '';
      const response = await fetch('/api/control', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-JL-Token': token },
        body: JSON.stringify({ action: 'next' }),
      });
      return { status: response.status, body: await response.json() };
    });
    expect(answer).toEqual({ status: 403, body: { error: 'Skipping is switched off here' } });
    await new Promise((resolve) => setTimeout(resolve, 1500));
    expect(await kioskPage.page.locator('.np-title').textContent()).toBe('Dusk');
  }, 60_000);
});
