// @vitest-environment node
//
// The player in a real browser: the engine bundled with Vite, served with a small music server
// of this test (a Subsonic stand-in with tones made by ffmpeg, a stalling stream, undecodable
// bytes) and, for local songs, the local library server over a folder of generated tracks.

import { execFile, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { PageConfig, PlayerTestHandle } from './player-page';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const UI_DIR = path.resolve(HERE, '../..');
const CHROMIUM = '/usr/bin/chromium';
const SERVERS_BIN = process.env.JIVELANTERN_SERVERS_BIN ?? path.resolve(UI_DIR, '../build/jivelantern-servers');
const hasChromium = existsSync(CHROMIUM);
const hasServers = existsSync(SERVERS_BIN);
if (!hasChromium) console.warn(`player browser tests skipped: ${CHROMIUM} is missing`);
if (!hasServers) console.warn(`player browser tests with local songs skipped: ${SERVERS_BIN} is missing (build it first)`);

const run = promisify(execFile);

/** A tagged tone made by ffmpeg. */
async function tone(file: string, seconds: number, frequency: number, tags: Record<string, string> = {}) {
  const metadata = Object.entries(tags).flatMap(([key, value]) => ['-metadata', `${key}=${value}`]);
  const codec = file.endsWith('.flac') ? ['-c:a', 'flac'] : ['-c:a', 'libmp3lame', '-b:a', '128k'];
  await run('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `sine=frequency=${frequency}:duration=${seconds}`, ...metadata, ...codec, '-y', file]);
}

interface StreamRequest {
  id: string;
  format: string | null;
}

/**
 * The music server the page talks to: the page and its script, the starred songs (Auto DJ's
 * pool) and streams. "stall" sends a third of its bytes and then nothing more, the first time;
 * "broken" is not audio; "needsflac" is only playable when asked for FLAC.
 */
function musicServer(files: Record<string, Buffer>, script: string) {
  const streams: StreamRequest[] = [];
  const held: http.ServerResponse[] = [];
  const streamFiles: Record<string, string> = { cf1: 'long', cf2: 'long', dj1: 'short', after: 'short', stall: 'stall' };
  const starred = [{ id: 'dj1', title: 'dj1', artist: 'Test', album: 'Auto DJ', albumId: 'alb-dj' }];

  const server = http.createServer((request, response) => {
    const url = new URL(request.url ?? '/', 'http://localhost');
    const send = (type: string, body: string | Buffer) => {
      response.writeHead(200, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(body), 'Cache-Control': 'no-store' });
      response.end(body);
    };
    const subsonic = (payload: object) =>
      send('application/json', JSON.stringify({ 'subsonic-response': { status: 'ok', version: '1.16.1', ...payload } }));

    if (url.pathname === '/') return send('text/html', '<!doctype html><title>player</title><script type="module" src="/page.js"></script>');
    if (url.pathname === '/page.js') return send('text/javascript', script);
    if (url.pathname === '/rest/getStarred2') return subsonic({ starred2: { song: starred, album: [], artist: [] } });
    if (url.pathname === '/rest/scrobble') return subsonic({});
    if (url.pathname !== '/rest/stream') {
      response.writeHead(404).end();
      return;
    }
    const id = url.searchParams.get('id') ?? '';
    const format = url.searchParams.get('format');
    streams.push({ id, format });
    if (id === 'broken' || (id === 'needsflac' && format !== 'flac')) return send('audio/mpeg', files.garbage);
    if (id === 'needsflac') return send('audio/flac', files.flac);
    const body = files[streamFiles[id]];
    if (!body) {
      response.writeHead(404).end();
      return;
    }
    if (id === 'stall' && streams.filter((s) => s.id === 'stall').length === 1) {
      response.writeHead(200, { 'Content-Type': 'audio/mpeg', 'Content-Length': body.length, 'Cache-Control': 'no-store' });
      response.write(body.subarray(0, Math.floor(body.length / 3)));
      held.push(response);
      return;
    }
    send('audio/mpeg', body);
  });
  return {
    server,
    streams,
    close: () => {
      for (const response of held) response.destroy();
      server.closeAllConnections();
      return new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

/** The local library server over a folder, scanned; resolves its base address and its songs. */
async function localServer(folder: string) {
  const child = spawn(SERVERS_BIN, [], { stdio: ['ignore', 'pipe', 'pipe'] });
  const line = await new Promise<string>((resolve, reject) => {
    let text = '';
    child.stdout!.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve(text.split('\n')[0]);
    });
    child.once('exit', (code) => reject(new Error(`jivelantern-servers exited with ${code}`)));
  });
  const base = (JSON.parse(line) as { local: string }).local;
  await fetch(`${base}/scan`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ path: folder }) });
  for (let i = 0; i < 100; i++) {
    const library = (await (await fetch(`${base}/library`)).json()) as {
      scanning: boolean;
      songs: { id: string; title: string; artist: string; album: string; album_id: string; track: number }[];
    };
    if (!library.scanning) {
      const songs = [...library.songs].sort((a, b) => a.track - b.track);
      return { child, base, songs };
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('the local library scan did not finish');
}

async function bundlePage(): Promise<string> {
  const result = await build({
    configFile: false,
    root: UI_DIR,
    logLevel: 'warn',
    build: {
      write: false,
      minify: false,
      target: 'es2022',
      lib: { entry: path.resolve(HERE, 'player-page.ts'), formats: ['es'], fileName: () => 'page.js' },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  const chunk = outputs.flatMap((output) => ('output' in output ? output.output : [])).find((item) => item.type === 'chunk');
  if (!chunk || chunk.type !== 'chunk') throw new Error('the page bundle has no script');
  return chunk.code;
}

describe.skipIf(!hasChromium)('player in the browser', () => {
  let dir: string;
  let music: ReturnType<typeof musicServer>;
  let musicBase: string;
  let local: Awaited<ReturnType<typeof localServer>> | undefined;
  let browser: BrowserContext;

  beforeAll(async () => {
    dir = await mkdtemp(path.join(os.tmpdir(), 'jl-player-e2e-'));
    const folder = path.join(dir, 'library');
    await mkdir(folder);
    const [script] = await Promise.all([
      bundlePage(),
      tone(path.join(dir, 'long.mp3'), 4, 440),
      tone(path.join(dir, 'short.mp3'), 1.5, 660),
      tone(path.join(dir, 'stall.mp3'), 4, 330),
      tone(path.join(dir, 'song.flac'), 1.5, 550),
      ...[1, 2, 3].map((track) =>
        tone(path.join(folder, `t${track}.mp3`), 1.5, 200 * track, {
          title: `Track ${track}`,
          artist: 'Fixture Artist',
          album: 'Fixture Album',
          track: String(track),
        }),
      ),
    ]);
    const files = {
      long: await readFile(path.join(dir, 'long.mp3')),
      short: await readFile(path.join(dir, 'short.mp3')),
      stall: await readFile(path.join(dir, 'stall.mp3')),
      flac: await readFile(path.join(dir, 'song.flac')),
      garbage: Buffer.from('this is not audio\n'.repeat(2000)),
    };
    music = musicServer(files, script);
    await new Promise<void>((resolve) => music.server.listen(0, '127.0.0.1', resolve));
    musicBase = `http://127.0.0.1:${(music.server.address() as AddressInfo).port}`;
    if (hasServers) local = await localServer(folder);

    const profile = path.join(dir, 'profile');
    await writeFile(path.join(dir, 'README'), 'temporary files of the player browser test\n');
    browser = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--autoplay-policy=no-user-gesture-required',
      ],
    });
  }, 120_000);

  afterAll(async () => {
    await browser?.close();
    local?.child.kill('SIGTERM');
    await music?.close();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  let pageErrors: string[] = [];

  async function openPlayer(config: Omit<PageConfig, 'server'>): Promise<Page> {
    const page = await browser.newPage();
    pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.goto(`${musicBase}/`);
    await page.waitForFunction(() => window.playerTest !== undefined);
    await page.evaluate((pageConfig) => {
      window.playerTest.start(pageConfig);
    }, { ...config, server: musicBase });
    // The starred songs arrive with the client.
    await page.waitForFunction(() => window.playerTest.handle!.favorites.getState().favoriteSongs.length > 0);
    return page;
  }

  async function closePlayer(page: Page): Promise<void> {
    await page.close();
    expect(pageErrors).toEqual([]);
  }

  /** Runs a function against the page's handle. */
  function handle<T>(page: Page, fn: (h: PlayerTestHandle) => T | Promise<T>): Promise<T> {
    return page.evaluate(`(${fn.toString()})(window.playerTest.handle)`) as Promise<T>;
  }

  const streamsOf = (id: string) => music.streams.filter((s) => s.id === id);

  it.skipIf(!hasServers)(
    'plays local songs through, continues with Auto DJ, and feeds the analyser',
    async () => {
      const songs = local!.songs.map((s) => ({
        id: s.id,
        localId: s.id,
        source: 'local' as const,
        title: s.title,
        artist: s.artist,
        album: s.album,
        albumId: s.album_id,
      }));
      expect(songs).toHaveLength(3);
      const page = await openPlayer({ localBase: local!.base, prefs: { crossfade: false, autoDj: true } });
      await page.evaluate((queue) => {
        const h = window.playerTest.handle!;
        h.player.setAudioCors(true);
        h.player.playQueue(queue);
      }, songs);
      await page.waitForFunction(() => window.playerTest.handle!.player.getState().isPlaying);
      const peak = await handle(page, (h) => h.analyserPeak());
      expect(peak).toBeGreaterThan(0);

      await page.waitForFunction((count) => window.playerTest.handle!.playedIds.length >= count, songs.length + 1, {
        timeout: 20_000,
      });
      expect(await handle(page, (h) => h.playedIds)).toEqual([...songs.map((s) => s.id), 'dj1']);
      expect(await handle(page, (h) => h.queueIds())).toEqual(['dj1']);
      const history = await handle(page, (h) => h.history());
      expect(history[`local|${songs[0].albumId}`]?.playCount).toBe(3);
      await closePlayer(page);
    },
    40_000,
  );

  it('routes a CORS-clean song through the analyser, still audible', async () => {
    const page = await openPlayer({ prefs: { crossfade: false, autoDj: false } });
    expect(await handle(page, (h) => h.analyserPeak())).toBe(-1);
    await page.evaluate(() => {
      const { player } = window.playerTest.handle!;
      player.setAudioCors(true);
      player.playQueue([window.playerTest.song('cf1')]);
    });
    await page.waitForFunction(() => window.playerTest.handle!.player.getState().isPlaying);
    expect(await handle(page, (h) => h.analyserPeak())).toBeGreaterThan(0);
    await closePlayer(page);
  }, 30_000);

  it('plays a song with a −8 dB track gain quieter at the analyser than the same tone at 0 dB', async () => {
    const page = await openPlayer({ prefs: { crossfade: false, autoDj: false, loudnessMode: 'track' }, volume: 0.8 });
    const levelOf = async (id: string, trackGain: number) => {
      await page.evaluate(
        ([songId, gain]) => {
          const { player } = window.playerTest.handle!;
          player.setAudioCors(true);
          player.playQueue([window.playerTest.song(songId, { replayGain: { trackGain: gain, trackPeak: 0.2 } })]);
        },
        [id, trackGain] as const,
      );
      await page.waitForFunction((songId) => {
        const state = window.playerTest.handle!.player.getState();
        return state.isPlaying && state.current?.id === songId;
      }, id);
      // Past the fade-in and the analyser's smoothing of the song before.
      await page.waitForTimeout(800);
      return handle(page, (h) => h.analyserLevelDb());
    };
    const plain = await levelOf('cf1', 0);
    const quieter = await levelOf('cf2', -8);
    expect(plain).toBeGreaterThan(-40);
    expect(plain - quieter).toBeCloseTo(8, 0);
    await closePlayer(page);
  }, 30_000);

  it('fades the ending song out and the next one in', async () => {
    const page = await openPlayer({ prefs: { crossfade: true, crossfadeSec: 1, autoDj: false }, volume: 0.8 });
    await page.evaluate(() => {
      const { player } = window.playerTest.handle!;
      player.playQueue([window.playerTest.song('cf1'), window.playerTest.song('cf2')]);
    });
    await page.waitForFunction(
      () => {
        const h = window.playerTest.handle!;
        return h.player.getState().current?.id === 'cf2' && h.samples.at(-1)!.volume >= 0.8;
      },
      undefined,
      { timeout: 15_000 },
    );
    const samples = await handle(page, (h) => h.samples);
    const first = samples.filter((s) => s.id === 'cf1' && s.playing);
    const second = samples.filter((s) => s.id === 'cf2');
    const switchAt = second[0].at;
    // Full volume until the last second of the first song, then down toward silence …
    expect(first.filter((s) => s.at < switchAt - 1500).every((s) => s.volume === 0.8)).toBe(true);
    expect(Math.min(...first.filter((s) => s.at > switchAt - 300).map((s) => s.volume))).toBeLessThan(0.15);
    expect(first.some((s) => s.volume > 0.2 && s.volume < 0.6)).toBe(true);
    // … and back up over about a second, through the values in between.
    expect(second[0].volume).toBeLessThan(0.15);
    expect(second.some((s) => s.volume > 0.2 && s.volume < 0.6)).toBe(true);
    const full = second.find((s) => s.volume === 0.8)!;
    expect(full.at - switchAt).toBeGreaterThan(600);
    expect(full.at - switchAt).toBeLessThan(2500);
    await closePlayer(page);
  }, 30_000);

  it('re-opens a stalled stream and plays it to the end', async () => {
    // The clock runs ten times faster, so the ten-second stall limit takes one second.
    const page = await openPlayer({ prefs: { crossfade: false, autoDj: false }, speed: 10 });
    await page.evaluate(() => window.playerTest.handle!.player.playQueue([window.playerTest.song('stall')]));
    await page.waitForFunction(() => window.playerTest.handle!.reconnected(), undefined, { timeout: 15_000 });
    await page.waitForFunction(
      () => {
        const { player } = window.playerTest.handle!;
        const audio = player.getState().audioRef;
        return audio.ended;
      },
      undefined,
      { timeout: 20_000 },
    );
    expect(streamsOf('stall')).toHaveLength(2);
    expect(await handle(page, (h) => h.player.getState().reconnecting)).toBe(false);
    await closePlayer(page);
  }, 45_000);

  it('skips a song that cannot be decoded and asks for FLAC once for its album', async () => {
    const page = await openPlayer({ prefs: { crossfade: false, autoDj: false } });
    await page.evaluate(() => {
      const { song } = window.playerTest;
      window.playerTest.handle!.player.playQueue([song('broken'), song('needsflac', { albumId: 'alb-f' }), song('after')]);
    });
    await page.waitForFunction(() => window.playerTest.handle!.playedIds.includes('after'), undefined, {
      timeout: 15_000,
    });
    expect(await handle(page, (h) => h.playedIds)).toEqual(['needsflac', 'after']);
    expect(streamsOf('broken')).toEqual([{ id: 'broken', format: null }]);
    expect(streamsOf('needsflac')).toEqual([
      { id: 'needsflac', format: null },
      { id: 'needsflac', format: 'flac' },
    ]);
    await closePlayer(page);
  }, 30_000);
});
