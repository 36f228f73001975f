// @vitest-environment node
//
// Closing time in real browsers against the real servers. The kiosk's clock stands at 22:54 with
// closing time at 23:00: the kiosk and a phone show when each queued song starts, a phone's song
// that would start after 23:00 is refused, and once the clock passes 23:00 the kiosk and the phone
// say it is closed until the operator opens again.

import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { AlbumFixture } from '../support/music-folder';
import { kioskReady, openKiosk, type Kiosk, type KioskPage } from './kiosk';

const LAST_ORDERS: AlbumFixture = {
  artist: 'Barflies',
  album: 'Last Orders',
  genre: 'Soul',
  year: 1999,
  format: 'mp3',
  tracks: ['Doors', 'Lights', 'Coats', 'Taxi'].map((title, i) => ({ title, track: i + 1, seconds: 150 })),
};

const today = new Date();
const atTime = (hours: number, minutes: number, seconds = 0) =>
  new Date(today.getFullYear(), today.getMonth(), today.getDate(), hours, minutes, seconds).getTime();

let kiosk: Kiosk;
let kioskPage: KioskPage;
let phones: Browser;
let phone: Page;

beforeAll(async () => {
  if (!kioskReady) return;
  kiosk = await openKiosk({ albums: [LAST_ORDERS] });
  kioskPage = await kiosk.openPage({
    prefs: { artistBios: false, phoneQueue: true, crossfade: false, closingTimeOn: true, closingTime: '23:00' },
    fixedTime: atTime(22, 54),
  });
  phones = await chromium.launch({ executablePath: '/usr/bin/chromium' });
  const context = await phones.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  phone = await context.newPage();
  phone.setDefaultTimeout(15_000);
  await phone.goto(`${kiosk.servers.queue}/`);
}, 180_000);

afterAll(async () => {
  await phones?.close();
  await kiosk?.close();
});

/** Adds a song from the phone and returns the toast it shows. */
async function add(title: string): Promise<string> {
  await phone.evaluate(() => {
    document.getElementById('toast')!.textContent = '';
  });
  await phone.fill('#query', title);
  await phone.locator('#result-rows .row', { hasText: title }).locator('.add').tap();
  await phone.waitForFunction(() => document.getElementById('toast')?.textContent !== '');
  return (await phone.locator('#toast').textContent()) ?? '';
}

it.skipIf(!kioskReady)('shows start times on the kiosk and the phone, and refuses a song that would start after closing', async () => {
  expect(await add('Doors')).toBe('Added: Doors');
  const kiosk = kioskPage.page;
  await expect.poll(() => kiosk.locator('.np-title').textContent(), { timeout: 15_000 }).toBe('Doors');
  expect(await add('Lights')).toBe('Added: Lights');
  await expect.poll(() => kiosk.locator('.pl-row').count(), { timeout: 10_000 }).toBe(2);
  expect(await add('Coats')).toBe('Added: Coats');
  await expect.poll(() => kiosk.locator('.pl-row').count(), { timeout: 10_000 }).toBe(3);
  // Doors ends by 22:56:30, Lights by 22:59, so Taxi would start after 23:00.
  expect(await add('Taxi')).toBe('This song would start after closing time (23:00)');

  // The same times on both screens: Lights and Coats, on the kiosk's clock.
  const kioskTimes = () => kiosk.locator('.pl-starts').allTextContents();
  const phoneTimes = () => phone.locator('#queue-rows .starts-at').allTextContents();
  await expect.poll(async () => JSON.stringify([await kioskTimes(), await phoneTimes()]), { timeout: 20_000 }).toMatch(
    /^\[\["~22:5[56]","~22:5[789]"\],\["~22:5[56]","~22:5[789]"\]\]$/,
  );
  await expect.poll(async () => (await kioskTimes()).join() === (await phoneTimes()).join(), { timeout: 20_000 }).toBe(true);
  expect(await phone.locator('.rule-note').allTextContents()).toContain(
    'Closing time 23:00: songs that would start later are refused',
  );
}, 120_000);

it.skipIf(!kioskReady)('says it is closed once closing time passes, until the operator opens again', async () => {
  const kiosk = kioskPage.page;
  await kiosk.clock.setFixedTime(atTime(23, 0, 30));
  await kiosk.getByRole('button', { name: /Closed for tonight/ }).waitFor({ timeout: 15_000 });
  await phone.waitForFunction(() => document.querySelector('.rule-note.closed')?.textContent === 'Closed for tonight — no more songs');
  expect(await phone.isHidden('#next')).toBe(true);
  expect(await add('Taxi')).toBe('Closed for tonight');
  // The song that plays goes on.
  expect(await kiosk.locator('.np-title').textContent()).toBe('Doors');

  await kiosk.getByRole('button', { name: /Closed for tonight/ }).click();
  await kiosk.getByRole('button', { name: /Closed for tonight/ }).waitFor({ state: 'detached' });
  await phone.waitForFunction(() => document.querySelector('.rule-note.closed') === null);
  expect(await add('Taxi')).toBe('Added: Taxi');
}, 120_000);
