// @vitest-environment node
// The idle screensaver and the settings panel in a real browser against the real servers: every
// visual style draws and moves, a touch gives the kiosk back, and each settings group changes
// its preference with the effect visible at once (on the kiosk and on the guest page).

import { mkdir } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { albumColumns } from '../../src/components/album-grid/columns';
import { connectThroughSetup, kioskReady, openKiosk, type Kiosk, type KioskPage } from './kiosk';

const SHOTS = '/tmp/shots';
/** Longer than the settings panel's ghost-tap guard after a view change. */
const SETTLE_MS = 400;

/** Console errors other than failed resource loads (covers the server has none for). */
function pageErrors(errors: string[]): string[] {
  return errors.filter((text) => !text.startsWith('Failed to load resource'));
}

async function shot(page: Page, name: string): Promise<void> {
  await page.screenshot({ path: `${SHOTS}/${name}.png` });
}

async function openSettings(page: Page): Promise<void> {
  await page.locator('.frame-header').getByRole('button', { name: 'Options' }).click();
  await page.getByRole('dialog', { name: 'Options' }).waitFor();
  await page.waitForTimeout(SETTLE_MS);
}

async function openGroup(page: Page, title: string): Promise<void> {
  await page.locator('.settings-group-card', { hasText: title }).click();
  await page.locator('.settings-head').getByText(title, { exact: true }).waitFor();
  await page.waitForTimeout(SETTLE_MS);
}

/** Back to the top level (from a group) or closed (from the top level). */
async function back(page: Page): Promise<void> {
  await page.locator('.settings-back').click();
  await page.waitForTimeout(SETTLE_MS);
}

async function storedPrefs(page: Page): Promise<Record<string, unknown>> {
  return page.evaluate(() => JSON.parse(localStorage.getItem('jl:features') ?? '{}'));
}

/** A fingerprint of the screensaver canvas: distinct colours, a checksum and the brightest colour. */
async function canvasStats(page: Page) {
  return page.locator('.saver-canvas').evaluate((canvas: HTMLCanvasElement) => {
    const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = new Set<number>();
    let checksum = 0;
    let bright = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4 * 37) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      colours.add((r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3));
      checksum = (checksum * 31 + r * 7 + g * 3 + b) % 1_000_000_007;
      if (r + g + b > bright[0] + bright[1] + bright[2]) bright = [r, g, b];
    }
    return { width: canvas.width, height: canvas.height, colours: colours.size, checksum, bright };
  });
}

async function waitForScreensaver(page: Page): Promise<void> {
  // The idle check runs every 5 s; the layer then fades in over 0.6 s.
  await page.locator('.saver').waitFor({ timeout: 20_000 });
  await page.waitForTimeout(800);
}

describe.skipIf(!kioskReady)('screensaver and settings in the browser', () => {
  let kiosk: Kiosk;

  beforeAll(async () => {
    await mkdir(SHOTS, { recursive: true });
    kiosk = await openKiosk();
  }, 180_000);
  afterAll(async () => {
    await kiosk?.close();
  });

  it('starts when idle, draws every style in the accent colour and gives the kiosk back on a touch', async () => {
    // "So What" (with timed lyrics) repeats while the screensaver runs.
    const { page, errors, close } = await kiosk.openPage({
      storage: { 'jl:debug.idleMs': '3000', 'jl:prefs': JSON.stringify({ repeat: 'one' }) },
      prefs: { optionsButton: true },
    });
    await page.locator('.nav-tab', { hasText: 'Albums' }).click();
    await page.getByText('Kind of Blue').first().click();
    await page.getByRole('button', { name: 'Play Now' }).click();

    for (const style of ['Bars', 'Aurora', 'Rings', 'Wave']) {
      await openSettings(page);
      await openGroup(page, 'Visualizer');
      await page.getByRole('button', { name: style, exact: true }).click();
      await back(page);
      await back(page);
      expect((await storedPrefs(page)).visualizerStyle).toBe(style.toLowerCase());

      await waitForScreensaver(page);
      const first = await canvasStats(page);
      expect([first.width, first.height]).toEqual([1280, 800]);
      expect(first.colours, style).toBeGreaterThan(8);
      // A busy machine may draw no new frame for a while: wait for the next one.
      await expect
        .poll(async () => (await canvasStats(page)).checksum, { message: `${style} moves between frames`, timeout: 5000 })
        .not.toBe(first.checksum);
      // Teal accent: green and blue well above red.
      expect(first.bright[1], style).toBeGreaterThan(first.bright[0]);
      await expect.poll(() => page.locator('.saver-title').textContent()).toBe('So What');
      await page.locator('.saver-lyric-current').waitFor({ timeout: 3000 });
      expect(await page.locator('.saver-lyric').allTextContents()).toEqual(['First line', 'Second line']);
      await shot(page, `screensaver-${style.toLowerCase()}`);

      await page.touchscreen.tap(640, 400);
      await page.locator('.saver').waitFor({ state: 'detached', timeout: 3000 });
    }

    // A new accent flows into the running visual.
    await openSettings(page);
    await openGroup(page, 'Appearance');
    await page.getByRole('button', { name: 'Violet' }).first().click();
    await back(page);
    await back(page);
    await waitForScreensaver(page);
    const violet = await canvasStats(page);
    expect(violet.bright[2]).toBeGreaterThan(violet.bright[1]);
    await shot(page, 'screensaver-violet');
    await page.keyboard.press('a');
    await page.locator('.saver').waitFor({ state: 'detached', timeout: 3000 });
    expect(pageErrors(errors)).toEqual([]);
    await close();
  }, 180_000);

  describe('settings panel', () => {
    let kioskPage: KioskPage;
    let page: Page;

    beforeAll(async () => {
      kioskPage = await kiosk.openPage({ prefs: { optionsButton: true } });
      page = kioskPage.page;
      // Stand in for the desktop shell's command bridge: the theme goes to the guest server, the
      // update check answers a newer version, every other command is refused (the page copes).
      await kioskPage.context.exposeFunction('__shellCommand', async (command: string, args: Record<string, unknown>) => {
        if (command === 'set_theme') return kiosk.servers.command('set_theme', args);
        if (command === 'check_updates_now') {
          return {
            updateAvailable: true,
            suppressed: false,
            currentVersion: '3.0.130',
            latestVersion: '3.0.131',
            changelog: [],
            downloadUrl: 'https://downloads.invalid/jivelantern',
            checkError: false,
          };
        }
        throw new Error(`${command} is not available here`);
      });
      await kioskPage.context.addInitScript(() => {
        const call = (window as unknown as { __shellCommand: (c: string, a: unknown) => Promise<unknown> }).__shellCommand;
        window.__JL_NATIVE__ = true;
        window.webkit = {
          messageHandlers: {
            jivelantern: { postMessage: (message) => call((message as { command: string }).command, (message as { args?: unknown }).args ?? {}) },
          },
        };
      });
      await page.reload();
      await connectThroughSetup(page);
      await page.locator('.frame-header').waitFor();
    }, 60_000);
    afterAll(async () => {
      await kioskPage?.close();
    });

    const tabOrder = () => page.locator('.nav-tab .nav-tab-label').allTextContents();

    it('lists the groups and returns to the kiosk', async () => {
      await openSettings(page);
      await shot(page, 'settings-top');
      const titles = await page.locator('.settings-group-title').allTextContents();
      expect(titles).toEqual(['Visualizer', 'Layout and tabs', 'Playback', 'Features', 'Appearance', 'System']);
      await back(page);
      expect(await page.getByRole('dialog', { name: 'Options' }).count()).toBe(0);
    }, 90_000);

    it('reorders and restyles the tabs and resizes the covers at once', async () => {
      await page.locator('.nav-tab', { hasText: 'Albums' }).click();
      // The distance between neighbouring tiles: the grid's column width.
      const columnPitch = async () => {
        const [first, second] = await page.locator('.album-tile').evaluateAll((tiles) =>
          tiles.slice(0, 2).map((tile) => tile.getBoundingClientRect().left),
        );
        return second - first;
      };
      await page.locator('.album-tile').nth(1).waitFor();
      const mediumPitch = await columnPitch();
      expect((await tabOrder()).slice(0, 4)).toEqual(['Home', 'Newest', 'Artists', 'Albums']);

      await openSettings(page);
      await openGroup(page, 'Layout and tabs');
      await page.getByRole('button', { name: 'Move Albums up' }).click();
      expect((await tabOrder()).slice(0, 4)).toEqual(['Home', 'Newest', 'Albums', 'Artists']);
      await page.getByRole('button', { name: 'Minimal' }).click();
      expect(await page.locator('nav.nav-tabs').getAttribute('class')).toContain('nav-tabs-minimal');
      await page.getByRole('button', { name: 'Large' }).click();
      await shot(page, 'settings-layout');
      await back(page);
      await back(page);

      const largePitch = await columnPitch();
      const [md, lg] = [albumColumns('md', 1280), albumColumns('lg', 1280)];
      expect(largePitch / mediumPitch).toBeCloseTo(md / lg, 1);
      expect(await storedPrefs(page)).toMatchObject({ coverSize: 'lg', navTabStyle: 'minimal' });
    }, 90_000);

    it('switches features, crossfade and credits on and off', async () => {
      await openSettings(page);
      await openGroup(page, 'Playback');
      await page.getByRole('switch', { name: 'Crossfade between songs' }).click();
      await shot(page, 'settings-playback');
      await back(page);
      expect((await storedPrefs(page)).crossfade).toBe(false);

      await openGroup(page, 'Visualizer');
      await page.getByRole('group', { name: 'Idle timer' }).getByRole('button', { name: 'Increase' }).click();
      await shot(page, 'settings-visualizer');
      await back(page);
      expect((await storedPrefs(page)).visualizerIdleSec).toBe(180);

      await openGroup(page, 'Features');
      await page.getByRole('switch', { name: 'Credit system (coin-op)' }).click();
      await page.getByRole('switch', { name: 'Internet Radio tab' }).click();
      await shot(page, 'settings-features');
      await back(page);
      expect(await page.locator('.settings-group-title').allTextContents()).toContain('Credits');

      await openGroup(page, 'Credits');
      await page.getByRole('group', { name: 'Credits per pulse' }).getByRole('button', { name: 'Increase' }).click();
      await page.getByRole('switch', { name: 'Free Play' }).click();
      await shot(page, 'settings-credits');
      await back(page);
      await back(page);
      expect(await storedPrefs(page)).toMatchObject({ creditCreditsPerPulse: 2, creditFreePlay: true, radio: false });
      // The frame follows: the radio tab is gone and the credit badge says Free Play.
      expect(await tabOrder()).not.toContain('Radio');
      await page.getByText('Free Play', { exact: true }).waitFor({ timeout: 3000 });
    }, 90_000);

    it('recolours the kiosk and the guest page with the accent', async () => {
      await openSettings(page);
      await openGroup(page, 'Appearance');
      await page.getByRole('button', { name: 'Violet' }).first().click();
      const accent = () =>
        page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--jade-400').trim());
      expect(await accent()).toBe('#a78bfa');
      await shot(page, 'settings-appearance');

      const guest = await kioskPage.context.newPage();
      await guest.goto(`${kiosk.servers.queue}/`);
      expect(
        await guest.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--jade-400').trim()),
      ).toBe('#a78bfa');
      await guest.close();

      await page.getByRole('button', { name: 'Reset colours to the original scheme' }).click();
      expect(await accent()).toBe('#2dd4bf');
      await back(page);
      await back(page);
    }, 90_000);

    it('clears the art cache, checks for updates and shows the agreement', async () => {
      await openSettings(page);
      await openGroup(page, 'System');
      await page.getByRole('button', { name: 'Clear art cache' }).click();
      await page
        .getByText(/^(Art cache cleared\. Rebuilding covers now\.|Cleared \d+ cached covers\. Rebuilding now\.)$/)
        .waitFor({ timeout: 5000 });
      await page.getByRole('button', { name: 'Check for updates' }).click();
      await page.getByText('Version 3.0.131 is available.').waitFor({ timeout: 5000 });
      await page.getByRole('button', { name: 'Clear Home stats' }).click();
      await page.getByText('Home stats cleared. Popular and Recently Played are now empty.').waitFor();
      await shot(page, 'settings-system');

      await page.getByRole('button', { name: 'Read the agreement' }).click();
      await page.getByText('Version 1, the terms you accepted.').waitFor();
      await page.waitForTimeout(SETTLE_MS);
      await shot(page, 'settings-agreement');
      await page.keyboard.press('Escape');
      await page.getByText('Maintenance and this install').waitFor();
      await page.waitForTimeout(SETTLE_MS);
      await back(page);
      await back(page);
      expect(pageErrors(kioskPage.errors)).toEqual([]);
    }, 90_000);
  });
});
