// @vitest-environment node
//
// Two moments of a night at the venue in the real interface against the real servers: an album
// fades out to its end and Play brings the music back at the set volume; a guest's add with a
// malformed field arrives and the kiosk keeps its header and bar.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { kioskReady, openKiosk, type Kiosk, type KioskPage } from './kiosk';

const suite = kioskReady ? describe : describe.skip;

/** Keeps every audio element the page creates reachable as `window.__audios` (the player's is not in the document). */
function watchAudioElements(): void {
  const create = Document.prototype.createElement;
  const audios: HTMLAudioElement[] = [];
  (window as unknown as { __audios: HTMLAudioElement[] }).__audios = audios;
  Document.prototype.createElement = function (this: Document, tag: string, options?: ElementCreationOptions) {
    const element = create.call(this, tag, options);
    if (tag.toLowerCase() === 'audio') audios.push(element as HTMLAudioElement);
    return element;
  } as typeof Document.prototype.createElement;
}

suite('a night at the venue in the kiosk', () => {
  let kiosk: Kiosk;

  beforeAll(async () => {
    kiosk = await openKiosk();
  }, 180_000);

  afterAll(async () => {
    await kiosk?.close();
  });

  it('plays an album to its faded end, and Play then sounds at the set volume', async () => {
    const kioskPage: KioskPage = await kiosk.openPage({
      prefs: { crossfade: true, crossfadeSec: 1, artistBios: false, phoneQueue: false },
      storage: {
        'jl:prefs': JSON.stringify({ volume: 0.5, muted: false, repeat: 'off' }),
        'jl:eula.accepted': '1',
        'jl:local': JSON.stringify({ source: 'local', path: kiosk.music }),
      },
      connect: false,
    });
    const { page } = kioskPage;
    await page.context().addInitScript(watchAudioElements);
    await page.reload();
    await page.getByRole('button', { name: 'Start Listening' }).click();
    await page.locator('.frame-header').waitFor({ timeout: 30_000 });

    const player = () =>
      page.evaluate(() => {
        const audio = (window as unknown as { __audios: HTMLAudioElement[] }).__audios.find((a) => a.src !== '');
        return audio ? { volume: audio.volume, paused: audio.paused, ended: audio.ended } : undefined;
      });

    await page.locator('nav[aria-label="Library"]').getByText('Albums', { exact: true }).click();
    await page.getByText('Kind of Blue', { exact: true }).first().click();
    await page.getByRole('button', { name: 'Play Now' }).click();
    const gotIt = page.getByRole('button', { name: 'Got it' });
    // The album's songs are a second each: wait until the last one has ended.
    await page.locator('.np-title', { hasText: 'Freddie Freeloader' }).waitFor({ timeout: 15_000 });
    await page.waitForFunction(
      () => (window as unknown as { __audios: HTMLAudioElement[] }).__audios.some((a) => a.src !== '' && a.ended),
      undefined,
      { timeout: 30_000 },
    );
    if (await gotIt.isVisible()) await gotIt.click();
    const after = await player();
    expect(after?.paused).toBe(true);

    // The volume as the sound starts (a one-second song soon fades out toward its end again).
    await page.evaluate(() => {
      const audio = (window as unknown as { __audios: HTMLAudioElement[] }).__audios.find((a) => a.src !== '')!;
      audio.addEventListener('playing', () => ((window as unknown as { volumeAtPlay: number }).volumeAtPlay = audio.volume), { once: true });
    });
    await page.locator('.np-bar').getByRole('button', { name: 'Play' }).click();
    const volumeAtPlay = () => page.evaluate(() => (window as unknown as { volumeAtPlay?: number }).volumeAtPlay);
    await expect.poll(volumeAtPlay, { timeout: 5000 }).not.toBeUndefined();
    expect(await volumeAtPlay()).toBe(0.5);
    await kioskPage.close();
  }, 120_000);

  it('survives a guest add whose artist is an object: header and bar stay, the song is queued', async () => {
    const kioskPage = await kiosk.openPage({ prefs: { artistBios: false, phoneQueue: true } });
    const { page } = kioskPage;
    // The guest server checks adds too; here its answer is made hostile, as from a relay that let one through.
    let served = false;
    await page.route(
      (url) => url.pathname === '/api/pending',
      async (route) => {
        if (served) return route.fallback();
        served = true;
        const song = { id: 'hostile-1', title: 'Trojan Tune', artist: { a: 1 }, album: ['x'], duration: 'long', source: 'navidrome' };
        await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ songs: [song] }) });
      },
    );
    await page.locator('.np-title', { hasText: 'Trojan Tune' }).waitFor({ timeout: 15_000 });
    await expect(page.locator('.frame-header').isVisible()).resolves.toBe(true);
    await expect(page.locator('.np-bar').isVisible()).resolves.toBe(true);
    expect(kioskPage.errors.filter((error) => !error.startsWith('Failed to load resource'))).toEqual([]);
    await kioskPage.close();
  }, 60_000);
});
