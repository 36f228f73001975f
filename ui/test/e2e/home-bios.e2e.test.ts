// @vitest-environment node
//
// The home screen, the artist biography and the album notes in the real interface: the empty
// home, then starring an album and its artist from their pages and playing the album, and after
// a restart the day's picks with their texts and the history rows. Biographies come from the
// local server, pointed at an encyclopaedia stand-in of this test; album notes are answered by
// request routing.

import { mkdir } from 'node:fs/promises';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Page, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { connectThroughSetup, kioskReady, openKiosk, type Kiosk, type KioskPage } from './kiosk';

const SHOTS = '/tmp/shots';
const BIOGRAPHY =
  'Miles Dewey Davis III was an American trumpeter, bandleader and composer. He is among the most influential ' +
  'and acclaimed figures in the history of jazz and 20th-century music. Davis adopted a variety of musical ' +
  'directions in a roughly five-decade career that kept him at the forefront of many major stylistic ' +
  'developments in jazz. Born into an upper-middle-class family in Alton, Illinois, he left his studies to ' +
  'pursue a professional career as a member of a bebop group before recording his own albums.';
const NOTE =
  'Kind of Blue is a studio album by the American jazz trumpeter, composer, and bandleader Miles Davis. It was ' +
  'recorded on March 2 and April 22, 1959, at Columbia’s 30th Street Studio in New York City.';

/** The encyclopaedia's page summaries, as the local server asks for them. */
async function encyclopaediaStandIn() {
  const asked: string[] = [];
  const server = http.createServer((request, response) => {
    asked.push(request.url ?? '');
    const found = request.url === '/api/rest_v1/page/summary/Miles_Davis';
    response.writeHead(found ? 200 : 404, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify(found ? { type: 'standard', extract: BIOGRAPHY } : { type: 'not_found' }));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    base: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    asked,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers': '*',
  'Access-Control-Allow-Methods': 'GET, OPTIONS',
};

/** Outside services: the album note look-ups answered, everything else refused. */
async function routeOutside(page: Page, asked: URL[]) {
  await page.context().route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort());
  const answer = (body: unknown) => async (route: Route) => {
    if (route.request().method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS });
    asked.push(new URL(route.request().url()));
    return route.fulfill({ status: 200, headers: CORS, contentType: 'application/json', body: JSON.stringify(body) });
  };
  await page.context().route('https://musicbrainz.org/ws/2/release/**', answer({
    releases: [{ relations: [{ type: 'url', url: { resource: 'https://en.wikipedia.org/wiki/Kind_of_Blue' } }] }],
  }));
  await page.context().route('https://en.wikipedia.org/w/api.php**', answer({ query: { pages: { '1': { extract: `${NOTE}\nSecond paragraph.` } } } }));
}

describe.skipIf(!kioskReady)('home, biographies and album notes', () => {
  let kiosk: Kiosk;
  let encyclopaedia: Awaited<ReturnType<typeof encyclopaediaStandIn>>;
  const noteRequests: URL[] = [];
  const pages: KioskPage[] = [];

  beforeAll(async () => {
    await mkdir(SHOTS, { recursive: true });
    encyclopaedia = await encyclopaediaStandIn();
    kiosk = await openKiosk({ servers: { wikipediaBase: encyclopaedia.base } });
  }, 180_000);

  afterAll(async () => {
    await kiosk?.close();
    await encyclopaedia?.close();
  });

  /** Opens the interface on the local library, with the given stored entries (a restart keeps them). */
  async function openHome(storage: Record<string, string> = {}): Promise<Page> {
    const handle = await kiosk.openPage({
      connect: false,
      storage: {
        'jl:eula.accepted': '1',
        'jl:local': JSON.stringify({ source: 'local', path: kiosk.music }),
        ...storage,
      },
    });
    pages.push(handle);
    await routeOutside(handle.page, noteRequests);
    await connectThroughSetup(handle.page);
    return handle.page;
  }

  /**
   * Presses the open page's "Auto DJ" star and waits for it to read "In Auto DJ" and for the local
   * server to have stored the star of the page's own item. The button turns at once, but the star
   * itself is sent only after the item's albums or songs are read: a page closed in between would
   * leave it unstarred.
   */
  async function starFromPage(page: Page, item: 'albumId' | 'artistId') {
    const stored = page.waitForResponse((response) => {
      const url = new URL(response.url());
      return url.pathname === '/rest/star' && url.searchParams.has(item);
    });
    const main = page.getByRole('main');
    await main.getByRole('button', { name: 'Auto DJ', exact: true }).click();
    await main.getByRole('button', { name: 'In Auto DJ', exact: true }).waitFor();
    expect((await stored).ok()).toBe(true);
  }

  let history = '{}';
  let home: Page;

  it('shows the empty home, then stars an album and its artist from their pages and plays the album', async () => {
    const first = await openHome();
    await first.getByText('Your music will appear here').waitFor();
    expect(await first.getByText('Your most-played albums will appear here').isVisible()).toBe(true);
    await first.screenshot({ path: `${SHOTS}/home-bios-home-empty.png` });

    await first.getByRole('navigation', { name: 'Library' }).getByRole('button', { name: 'Albums' }).click();
    await first.getByRole('button', { name: /Kind of Blue/ }).first().click();
    await starFromPage(first, 'albumId');
    await first.getByRole('button', { name: 'Play Now' }).click();
    await first.waitForFunction(() => (localStorage.getItem('jl:playHistory') ?? '').includes('Kind of Blue'), null, {
      timeout: 30_000,
    });
    await first.getByRole('main').getByRole('button', { name: 'Miles Davis', exact: true }).click();
    await starFromPage(first, 'artistId');
    history = await first.evaluate(() => localStorage.getItem('jl:playHistory') ?? '{}');
    await pages[0].close();
  }, 180_000);

  it('shows the day’s picks with their texts and the history rows after a restart', async () => {
    home = await openHome({ 'jl:playHistory': history });
    const banner = home.getByRole('region', { name: 'Featured Artist' });
    await banner.getByRole('heading', { name: 'Miles Davis' }).waitFor({ timeout: 30_000 });
    expect(await banner.getByText(BIOGRAPHY.slice(0, 240), { exact: true }).count()).toBe(1);
    const card = home.getByRole('button', { name: /Spotlight Album/ });
    await card.getByText(NOTE, { exact: true }).waitFor({ timeout: 30_000 });
    expect(await home.getByRole('region', { name: 'Popular' }).getByText('Kind of Blue').count()).toBe(1);
    expect(await home.getByRole('region', { name: 'Recently Played' }).getByText('Kind of Blue').count()).toBe(1);
    expect(await home.getByText('Your music will appear here').count()).toBe(0);
    await home.waitForTimeout(700); // entry animations
    await home.screenshot({ path: `${SHOTS}/home-bios-home-filled.png` });
    await home.getByRole('region', { name: 'Recently Played' }).scrollIntoViewIfNeeded();
    await home.waitForTimeout(400);
    await home.screenshot({ path: `${SHOTS}/home-bios-home-rows.png` });
    await home.getByRole('region', { name: 'Featured Artist' }).scrollIntoViewIfNeeded();

    const release = noteRequests.find((url) => url.pathname === '/ws/2/release/');
    expect(release?.searchParams.get('query')).toBe('release:"Kind of Blue" AND artist:"Miles Davis"');
    const extract = noteRequests.find((url) => url.hostname === 'en.wikipedia.org');
    expect(extract?.searchParams.get('titles')).toBe('Kind of Blue');
    const cached = JSON.parse((await home.evaluate(() => localStorage.getItem('jl:albumSnippet'))) ?? '{}');
    expect(cached['miles davis|kind of blue']).toMatchObject({ snippet: NOTE, url: 'https://en.wikipedia.org/wiki/Kind%20of%20Blue' });
  }, 180_000);

  it('shows the local server’s biography on the artist page', async () => {
    await home.getByRole('region', { name: 'Featured Artist' }).getByRole('button', { name: 'View Artist' }).click();
    const bio = home.getByRole('region', { name: 'About Miles Davis' });
    await bio.waitFor({ timeout: 30_000 });
    expect(await bio.textContent()).toContain(BIOGRAPHY.slice(0, 120));
    await bio.getByRole('button', { name: 'Read more' }).click();
    await bio.getByRole('button', { name: 'Show less' }).waitFor();
    await home.waitForTimeout(400);
    await home.screenshot({ path: `${SHOTS}/home-bios-artist-bio.png` });
    expect(encyclopaedia.asked).toContain('/api/rest_v1/page/summary/Miles_Davis');


    for (const page of pages) expect(page.errors).toEqual([]);
  }, 180_000);
});
