// @vitest-environment node
// First start through the agreement, the setup form and the first scan; then searching with the
// on-screen keyboard and playing a found song, in Chromium against the real servers.

import { mkdir } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { kioskReady, openKiosk, type Kiosk } from './kiosk';

const SHOTS = '/tmp/shots';

/** Script errors only: the generated albums have no cover images, so cover requests fail. */
const scriptErrors = (errors: string[]) => errors.filter((text) => !text.startsWith('Failed to load resource'));

async function shot(page: Page, name: string) {
  await mkdir(SHOTS, { recursive: true });
  await page.screenshot({ path: `${SHOTS}/setup-search-${name}.png` });
}

describe.skipIf(!kioskReady)('setup and search in the browser', () => {
  let kiosk: Kiosk;

  beforeAll(async () => {
    kiosk = await openKiosk();
  }, 240_000);

  afterAll(async () => {
    await kiosk?.close();
  });

  it('first start: agreement, the folder typed on a physical keyboard, first scan, main frame', async () => {
    const { page, errors } = await kiosk.openPage({ connect: false });
    await page.getByRole('button', { name: 'I agree' }).waitFor();
    await shot(page, 'agreement');
    await page.getByRole('button', { name: 'I agree' }).click();
    expect(await page.evaluate(() => localStorage.getItem('jl:eula.accepted'))).toBe('1');

    await page.getByRole('textbox', { name: 'Username' }).click();
    await shot(page, 'setup-server');
    await page.getByRole('radio', { name: /^Local Library/ }).click();
    await expect.poll(() => page.getByRole('textbox', { name: 'Username' }).count()).toBe(0);
    await expect.poll(() => page.getByRole('group', { name: 'On-screen keyboard' }).count()).toBe(0);
    const folder = page.getByRole('textbox', { name: 'Music folder on this device' });
    await folder.click();
    await page.keyboard.type(kiosk.music);
    await expect.poll(() => folder.textContent()).toBe(kiosk.music);

    // The caret goes where the tap lands, measured on the rendered text.
    const box = (await folder.locator('[data-field-text]').first().boundingBox())!;
    await folder.click({ position: { x: 2, y: box.height / 2 } });
    await page.keyboard.type('Q');
    await expect.poll(() => folder.textContent()).toBe(`Q${kiosk.music}`);
    await page.keyboard.press('Backspace');
    const whole = (await folder.boundingBox())!;
    await folder.click({ position: { x: whole.width - 4, y: whole.height / 2 } });
    await page.keyboard.type('Z');
    await expect.poll(() => folder.textContent()).toBe(`${kiosk.music}Z`);
    await page.keyboard.press('Backspace');
    await shot(page, 'setup');

    await page.getByRole('button', { name: 'Start Listening' }).click();
    await page.getByRole('button', { name: 'Search' }).first().waitFor({ timeout: 30_000 });
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem('jl:local')))!)).toEqual({
      source: 'local',
      path: kiosk.music,
    });
    expect(scriptErrors(errors)).toEqual([]);
  }, 120_000);

  it('finds a song by typing on the on-screen keyboard and plays it on a double tap', async () => {
    const { page, errors } = await kiosk.openPage();
    await page.getByRole('button', { name: 'Search' }).first().click();
    const keyboard = page.getByRole('group', { name: 'On-screen keyboard' });
    for (const key of ['Shift', 'S', 'o', 'space', 'w', 'h', 'a', 't']) {
      await keyboard.getByRole('button', { name: key, exact: true }).tap();
    }
    await expect.poll(() => page.getByRole('searchbox', { name: 'Search' }).textContent()).toBe('So what');

    const row = page.locator('.song-row', { has: page.locator('.song-row-title', { hasText: /^So What$/ }) }).first();
    await row.waitFor({ timeout: 10_000 });
    await shot(page, 'search');
    const streamed = page.waitForRequest((request) => new URL(request.url()).pathname === '/stream', { timeout: 10_000 });
    await row.dblclick();
    await expect.poll(() => row.getAttribute('class'), { timeout: 10_000 }).toContain('song-row-current');
    await streamed;
    // A double tap plays the song alone: nothing stays selected.
    expect(await page.getByText(/ selected$/).count()).toBe(0);
    expect(scriptErrors(errors)).toEqual([]);
  }, 120_000);
});
