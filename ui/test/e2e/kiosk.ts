// The kiosk interface in a real browser, for end-to-end suites: builds the interface with Vite,
// serves it on loopback, starts the project's servers on a generated music folder, and opens
// Chromium (touch enabled, 1280x800) on it as the desktop shell would show it. The shell's page
// globals (the local library and guest queue addresses) are set before any page script runs.

import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { build } from 'vite';
import type { Preferences } from '../../src/engine/types';
import {
  SERVERS_BIN,
  hasServersBin,
  scanFolder,
  startServers,
  type RunningServers,
  type ServersOptions,
} from '../support/jivelantern-servers';
import { ABBEY_ROAD, KIND_OF_BLUE, PASTEL_BLUES, hasFfmpeg, makeMusicFolder, type AlbumFixture } from '../support/music-folder';

const UI_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const CHROMIUM = '/usr/bin/chromium';

/** True when Chromium, ffmpeg and the servers binary are here; suites skip (with a warning) otherwise. */
export const kioskReady = await (async () => {
  const missing = [
    existsSync(CHROMIUM) ? '' : CHROMIUM,
    hasServersBin ? '' : `${SERVERS_BIN} (build the jivelantern-servers target)`,
    (await hasFfmpeg()) ? '' : 'ffmpeg',
  ].filter(Boolean);
  if (missing.length > 0) console.warn(`kiosk browser tests skipped: missing ${missing.join(', ')}`);
  return missing.length === 0;
})();

/** Three albums (jazz, rock, blues; mp3 and flac), "So What" with synced lyrics. */
export const DEFAULT_ALBUMS: readonly AlbumFixture[] = [KIND_OF_BLUE, ABBEY_ROAD, PASTEL_BLUES];

export interface KioskOptions {
  albums?: readonly AlbumFixture[];
  servers?: ServersOptions;
}

export interface PageOptions {
  /** Storage entries written before the interface starts (values as stored, i.e. text). */
  storage?: Record<string, string>;
  /** Preferences merged over the defaults ("jl:features"). */
  prefs?: Partial<Preferences>;
  viewport?: { width: number; height: number };
  /**
   * Accept the agreement and connect the local library through the setup screen, waiting for
   * the main frame (default). false: open the interface with only the given storage.
   */
  connect?: boolean;
  /**
   * Show the album-art warm-up card of a first launch. Off by default: it floats over the lower
   * middle of the screen and takes the taps meant for what lies under it.
   */
  warmupCard?: boolean;
  /** The page's clock stands at this time (ms since the epoch) until the test moves it; timers run. */
  fixedTime?: number;
}

export interface KioskPage {
  context: BrowserContext;
  page: Page;
  /** Console errors and uncaught page errors seen so far. */
  errors: string[];
  close(): Promise<void>;
}

export interface Kiosk {
  browser: Browser;
  servers: RunningServers;
  /** The generated music folder (scanned before the first page opens). */
  music: string;
  /** The address the interface is served from. */
  origin: string;
  /** Opens a fresh browser context (empty storage) on the interface. */
  openPage(options?: PageOptions): Promise<KioskPage>;
  close(): Promise<void>;
}

/** Serves the built interface; unknown paths get index.html, as the shell's scheme does. */
async function serveFolder(root: string): Promise<http.Server> {
  const types: Record<string, string> = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.css': 'text/css',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.woff2': 'font/woff2',
    '.woff': 'font/woff',
    '.json': 'application/json',
  };
  const server = http.createServer(async (request, response) => {
    const pathname = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname);
    const file = path.join(root, path.normalize(pathname).replace(/^(\.\.[/\\])+/, ''));
    const body = await readFile(file).catch(() => readFile(path.join(root, 'index.html')));
    const type = types[path.extname(file)] ?? 'text/html';
    response.writeHead(200, { 'Content-Type': existsSync(file) ? type : 'text/html', 'Cache-Control': 'no-store' });
    response.end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}

export async function openKiosk(options: KioskOptions = {}): Promise<Kiosk> {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'jl-kiosk-'));
  const dist = path.join(dir, 'dist');
  const music = path.join(dir, 'music');
  await build({ root: UI_DIR, logLevel: 'warn', build: { outDir: dist, emptyOutDir: true } });
  await makeMusicFolder(music, options.albums ?? DEFAULT_ALBUMS);
  const servers = await startServers(path.join(dir, 'data'), options.servers);
  await scanFolder(servers.local, music);
  const site = await serveFolder(dist);
  const origin = `http://127.0.0.1:${(site.address() as AddressInfo).port}`;
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--autoplay-policy=no-user-gesture-required'],
  });

  const pages = new Set<KioskPage>();
  async function openPage(pageOptions: PageOptions = {}): Promise<KioskPage> {
    const context = await browser.newContext({
      viewport: pageOptions.viewport ?? { width: 1280, height: 800 },
      hasTouch: true,
    });
    // No test reaches the internet: outside addresses are answered 404 unless a suite routes
    // them itself (page routes take precedence over these).
    await context.route(/^https?:\/\/(?!127\.0\.0\.1[:/]|localhost[:/])/, (route) => route.fulfill({ status: 404, body: '' }));
    const globals = { local: servers.local, queue: { baseUrl: servers.queue, urls: servers.urls } };
    await context.addInitScript((values) => {
      window.__JL_LOCAL_BASE__ = values.local;
      window.__JL_QUEUE_INFO__ = values.queue;
    }, globals);
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(String(error)));

    const connect = pageOptions.connect ?? true;
    const storage: Record<string, string> = {
      ...(connect ? { 'jl:eula.accepted': '1', 'jl:local': JSON.stringify({ source: 'local', path: music }) } : {}),
      ...(pageOptions.warmupCard ? {} : { 'jl:warmup.art.dismissed': '1' }),
      ...(pageOptions.prefs ? { 'jl:features': JSON.stringify(pageOptions.prefs) } : {}),
      ...pageOptions.storage,
    };
    // Storage belongs to the origin: write it from a blank page there before the interface loads.
    await page.route(`${origin}/__blank`, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html>' }));
    await page.goto(`${origin}/__blank`);
    await page.evaluate((entries) => {
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
    if (pageOptions.fixedTime !== undefined) await page.clock.setFixedTime(pageOptions.fixedTime);
    await page.goto(`${origin}/`);
    if (connect) await connectThroughSetup(page);

    const handle: KioskPage = {
      context,
      page,
      errors,
      close: async () => {
        pages.delete(handle);
        await context.close();
      },
    };
    pages.add(handle);
    return handle;
  }

  return {
    browser,
    servers,
    music,
    origin,
    openPage,
    close: async () => {
      for (const page of [...pages]) await page.close();
      await browser.close();
      await new Promise((resolve) => site.close(resolve));
      await servers.stop();
      await rm(dir, { recursive: true, force: true });
    },
  };
}

/** Presses "Start Listening" on the setup screen and waits for the main frame's header. */
export async function connectThroughSetup(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Start Listening' }).click();
  await page.locator('.frame-header').waitFor({ timeout: 30_000 });
}
