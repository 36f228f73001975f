// @vitest-environment node
// The app frame in a real browser against the real servers: tabs keep their pages, details open
// and close, the idle screensaver, the header following the operator's look, the album-art
// warm-up and the credit badge.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { connectThroughSetup, kioskReady, openKiosk, type Kiosk, type PageOptions } from './kiosk';

const SHOTS = '/tmp/shots';
/** Later starts: the warm-up card already dismissed, so it covers nothing. */

/** Console errors other than failed resource loads (covers the server has none for). */
function pageErrors(errors: string[]): string[] {
  return errors.filter((text) => !text.startsWith('Failed to load resource'));
}

/** The page area's shown page. */
function shownPage(page: Page) {
  return page.locator('.frame-pages .page:not([hidden])');
}

describe.skipIf(!kioskReady)('app frame in the browser', () => {
  let kiosk: Kiosk;
  const open = (options: PageOptions = {}) => kiosk.openPage(options);

  beforeAll(async () => {
    kiosk = await openKiosk();
  }, 180_000);
  afterAll(async () => {
    await kiosk?.close();
  });

  it('lays out the main frame at both screen sizes', async () => {
    for (const viewport of [
      { width: 1280, height: 800 },
      { width: 800, height: 600 },
    ]) {
      const { page, errors, close } = await open({ viewport });
      await page.locator('.frame-header').waitFor();
      await page.waitForTimeout(1000);
      await page.screenshot({ path: `${SHOTS}/frame-main-${viewport.width}x${viewport.height}.png` });
      // The playlist panel shows from 1024 px; tab labels from 768 px.
      expect(await page.locator('.frame-playlist').isVisible()).toBe(viewport.width >= 1024);
      expect(await page.locator('.nav-tab-label').first().isVisible()).toBe(viewport.width >= 768);
      expect(pageErrors(errors)).toEqual([]);
      await close();
    }
  }, 120_000);

  // Every enabled tab (all ten, with the Options gear shown) can be reached and read at 1024 px
  // and wider; at 1280 px they all fit. Icon-only buttons carry names at every width.
  it.each([
    [1920, true],
    [1440, true],
    [1280, true],
    [1024, false],
    [700, false],
  ])('header at %i px: every tab reachable and named', async (width, allFit) => {
    const { page, errors, close } = await open({ viewport: { width, height: 800 }, prefs: { optionsButton: true } });
    const strip = page.locator('.frame-header nav');
    await strip.waitFor();
    await page.waitForTimeout(500);
    await page.screenshot({ path: `${SHOTS}/header-${width}.png`, clip: { x: 0, y: 0, width, height: 64 } });
    const labels = ['Home', 'Newest', 'Artists', 'Albums', 'Genres', 'Years', 'Random', 'Auto DJ', 'Playlists', 'Radio'];
    for (const name of ['Search', 'Options', ...labels]) {
      expect(await page.getByRole('button', { name, exact: true }).count(), name).toBe(1);
    }
    expect(await page.getByRole('button', { name: /^JiveLantern .*Home$/ }).count()).toBe(1);
    const inside = async (name: string) => {
      const [box, tab] = [await strip.boundingBox(), await strip.getByRole('button', { name, exact: true }).boundingBox()];
      return !!box && !!tab && tab.x >= box.x - 0.5 && tab.x + tab.width <= box.x + box.width + 0.5;
    };
    if (allFit) {
      for (const name of labels) expect(await inside(name), name).toBe(true);
      expect(await strip.getAttribute('data-overflow')).toBe('none');
    } else {
      // The strip scrolls: its hidden edge is marked, and each tab comes fully into view.
      expect(await strip.getAttribute('data-overflow')).not.toBe('none');
      for (const name of labels) {
        await strip.getByRole('button', { name, exact: true }).scrollIntoViewIfNeeded();
        expect(await inside(name), name).toBe(true);
      }
    }
    expect(pageErrors(errors)).toEqual([]);
    await close();
  }, 60_000);

  it('keeps a visited page built and scrolled, and walks detail screens back', async () => {
    const { page, errors, close } = await open({ viewport: { width: 800, height: 600 } });
    const tab = (name: string) => page.locator('.nav-tab', { hasText: name });

    await tab('Albums').click();
    await page.getByText('Kind of Blue').first().waitFor();
    const albums = shownPage(page);
    await albums.evaluate((element) => {
      element.setAttribute('data-probe', 'albums');
      const scroller = element.querySelector<HTMLElement>('.page-scroll')!;
      scroller.style.paddingBottom = '2000px'; // room to scroll whatever the library's size
      scroller.scrollTop = 300;
    });
    await tab('Genres').click();
    await page.waitForTimeout(400);
    await tab('Albums').click();
    const back = shownPage(page);
    expect(await back.getAttribute('data-probe')).toBe('albums');
    expect(await back.locator('.page-scroll').evaluate((element) => element.scrollTop)).toBe(300);
    await back.locator('.page-scroll').evaluate((element) => {
      element.scrollTop = 0;
    });

    await page.waitForTimeout(400);
    await page.getByText('Kind of Blue').first().click();
    await shownPage(page).getByRole('button', { name: 'Back' }).waitFor();
    expect(await page.locator('.frame-pages .page[data-probe="albums"]').isHidden()).toBe(true);
    await page.screenshot({ path: `${SHOTS}/frame-album-detail.png` });
    await page.waitForTimeout(400);
    await shownPage(page).getByRole('button', { name: 'Back' }).click();
    await expect.poll(() => shownPage(page).getAttribute('data-probe')).toBe('albums');
    expect(pageErrors(errors)).toEqual([]);
    await close();
  }, 120_000);

  it('shows the screensaver after the idle time and drops it on a touch', async () => {
    const { page, close } = await open({ storage: { 'jl:debug.idleMs': '1000' } });
    await page.locator('.frame-header').waitFor();
    const saver = page.locator('.saver');
    await saver.waitFor({ timeout: 25_000 });
    await page.screenshot({ path: `${SHOTS}/frame-screensaver.png` });
    await page.mouse.click(640, 400);
    await saver.waitFor({ state: 'detached', timeout: 10_000 });
    // The watch starts again after the dismissal.
    await saver.waitFor({ timeout: 25_000 });
    await close();
  }, 120_000);

  it('follows the nav style and accent colour chosen in the settings', async () => {
    const { page, errors, close } = await open({ prefs: { optionsButton: true } });
    const accent = () =>
      page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--jade-400').trim());
    const activeTab = page.locator('.nav-tab.is-active');
    const before = await activeTab.evaluate((element) => getComputedStyle(element).backgroundColor);
    expect(await accent()).toBe('#2dd4bf');

    // The panel ignores a tap within 350 ms of its own view changes.
    const settings = page.getByRole('dialog', { name: 'Options' });
    const tap = async (name: string | RegExp) => {
      await page.waitForTimeout(400);
      await settings.getByRole('button', { name }).first().click();
    };
    await page.getByRole('button', { name: 'Options' }).click();
    // The panel loads on first use; its guard counts from when it is shown.
    await settings.waitFor();
    await tap(/Appearance/);
    await tap('Violet');
    expect(await accent()).toBe('#a78bfa');
    expect(await activeTab.evaluate((element) => getComputedStyle(element).backgroundColor)).not.toBe(before);

    await tap('Back');
    await tap(/Layout and tabs/);
    await tap('Minimal');
    await expect.poll(() => page.locator('.nav-tabs').getAttribute('class')).toContain('nav-tabs-minimal');
    const underline = await activeTab.evaluate((element) => getComputedStyle(element, '::after').height);
    expect(underline).toBe('2px');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.screenshot({ path: `${SHOTS}/frame-minimal-violet.png` });
    expect(pageErrors(errors)).toEqual([]);
    await close();
  }, 120_000);

  it('warms the album art on the first start and remembers it', async () => {
    const { page, close } = await kiosk.openPage({ warmupCard: true });
    await page.getByText('Album art ready').waitFor({ timeout: 20_000 });
    await page.screenshot({ path: `${SHOTS}/frame-warmup-ready.png` });
    await page.getByRole('button', { name: 'Got it' }).click();
    await page.locator('.frame-warmup').waitFor({ state: 'detached' });
    const flags = await page.evaluate(() => [
      localStorage.getItem('jl:warmup.art.done'),
      localStorage.getItem('jl:warmup.art.dismissed'),
    ]);
    expect(flags).toEqual(['1', '1']);
    await close();
  }, 120_000);

  it('shows the credit badge texts as coins arrive', async () => {
    const { page, errors, close } = await open({ prefs: { creditSystem: true } });
    const badge = page.locator('.frame-credit-badge');
    await expect.poll(() => badge.textContent()).toBe('Insert coin');
    expect(await badge.getAttribute('class')).toContain('is-pulsing');
    await page.keyboard.press('F12');
    await expect.poll(() => badge.textContent()).toBe('1 credit');
    await page.keyboard.press('F12');
    await expect.poll(() => badge.textContent()).toBe('2 credits');
    await page.screenshot({ path: `${SHOTS}/frame-credit-badge.png` });
    expect(await badge.getAttribute('class')).not.toContain('is-pulsing');
    expect(pageErrors(errors)).toEqual([]);
    await close();

    const free = await open({ prefs: { creditSystem: true, creditFreePlay: true } });
    await expect.poll(() => free.page.locator('.frame-credit-badge').textContent()).toBe('Free Play');
    await free.close();
  }, 120_000);

  it('inside the shell: reports its version, sends the colours, goes fullscreen and shows the update notice', async () => {
    const { page, context, errors, close } = await open({
      connect: false,
      storage: { 'jl:eula.accepted': '1', 'jl:local': JSON.stringify({ source: 'local', path: kiosk.music }) },
    });
    // A stand-in for the shell's command bridge, recording every command.
    await context.addInitScript(() => {
      const calls: { command: string; args: Record<string, unknown> }[] = [];
      const answers: Record<string, unknown> = {
        app_version: '9.9.9',
        get_update_status: {
          updateAvailable: true,
          currentVersion: '9.9.9',
          latestVersion: '10.0.0',
          changelog: ['Brighter colours'],
          suppressed: false,
          downloadUrl: 'https://example.invalid/',
        },
      };
      Object.assign(window, {
        __JL_NATIVE__: true,
        __calls: calls,
        webkit: {
          messageHandlers: {
            jivelantern: {
              postMessage: async (message: { command: string; args: Record<string, unknown> }) => {
                calls.push(message);
                return answers[message.command] ?? null;
              },
            },
          },
        },
      });
    });
    // The load before the reload logs its own line (without the shell): wait for the shell's.
    const ready = page.waitForEvent('console', {
      predicate: (message) => message.text().startsWith('jivelantern ready version=9.9.9'),
      timeout: 20_000,
    });
    await page.reload();
    expect((await ready).text()).toMatch(/^jivelantern ready version=9\.9\.9 local=http:\/\/127\.0\.0\.1:\d+ queue=http:\/\/.+ ping=ok$/);
    await connectThroughSetup(page);
    await page.getByText('New version 10.0.0').waitFor();
    expect(await page.locator('.frame-logo-version').textContent()).toBe('9.9.9');
    const calls = await page.evaluate(() => (window as unknown as { __calls: { command: string; args: Record<string, unknown> }[] }).__calls);
    const themes = calls.filter((call) => call.command === 'set_theme');
    expect(themes.length).toBeGreaterThan(0);
    expect(String(themes[0].args.vars)).toContain('--jade-400:#2dd4bf;');
    expect(calls).toContainEqual({ command: 'set_fullscreen', args: { enabled: true } });
    await page.screenshot({ path: `${SHOTS}/frame-update-notice.png` });
    expect(pageErrors(errors)).toEqual([]);
    await close();
  }, 120_000);
});
