// Starts the project's own servers (the local library server and the guest queue server, without
// a window) for integration tests, with a data directory of the test's own. The kiosk's guest
// commands can be sent over the program's standard input.

import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { stopProcess } from './processes';

/** build/jivelantern-servers beside ui/, or the program named by JIVELANTERN_SERVERS_BIN. */
export const SERVERS_BIN =
  process.env.JIVELANTERN_SERVERS_BIN ??
  resolve(dirname(fileURLToPath(import.meta.url)), '../../../build/jivelantern-servers');

export const hasServersBin = existsSync(SERVERS_BIN);

/** Biography look-ups go to a closed loopback port unless a test serves them, so none reaches the internet. */
const OFFLINE = 'http://127.0.0.1:9';

export interface ServersOptions {
  musicbrainzBase?: string;
  wikidataBase?: string;
  wikipediaBase?: string;
  /** Lets the radio relay fetch stations served on this machine (a test's own stream). */
  allowLoopbackRadio?: boolean;
}

export interface RunningServers {
  local: string;
  queue: string;
  /** The guest page addresses. */
  urls: string[];
  /** Sends one guest server command, as the kiosk interface would, and returns its answer. */
  command(name: string, args: Record<string, unknown>): Promise<unknown>;
  stop(): Promise<void>;
}

export async function startServers(dataDir: string, options: ServersOptions = {}): Promise<RunningServers> {
  const args = [
    '--musicbrainz-base', options.musicbrainzBase ?? OFFLINE,
    '--wikidata-base', options.wikidataBase ?? OFFLINE,
    '--wikipedia-base', options.wikipediaBase ?? OFFLINE,
    ...(options.allowLoopbackRadio ? ['--allow-loopback-radio'] : []),
  ];
  const child: ChildProcess = spawn(SERVERS_BIN, args, {
    env: { ...process.env, JIVELANTERN_DATA_DIR: dataDir, JIVELANTERN_STAR_DB: resolve(dataDir, 'stars.json') },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr!.on('data', (chunk) => (stderr += chunk));
  const lines = createInterface({ input: child.stdout! });
  const waiting: ((line: string) => void)[] = [];
  lines.on('line', (line) => waiting.shift()?.(line));
  const nextLine = () =>
    new Promise<string>((resolveLine, reject) => {
      waiting.push(resolveLine);
      child.once('exit', (code) => reject(new Error(`jivelantern-servers exited ${code}: ${stderr}`)));
    });

  child.once('error', () => undefined);
  const info = JSON.parse(await nextLine()) as { local: string; queue: string; urls?: string[] };
  return {
    local: info.local,
    queue: info.queue,
    urls: info.urls ?? [],
    async command(name, commandArgs) {
      const answer = nextLine();
      child.stdin!.write(JSON.stringify({ command: name, args: commandArgs }) + '\n');
      const parsed = JSON.parse(await answer) as { result?: unknown; error?: string };
      if (parsed.error !== undefined) throw new Error(parsed.error);
      return parsed.result;
    },
    stop: () => {
      lines.close();
      return stopProcess(child);
    },
  };
}

/** Asks the local server to scan a folder and waits until the scan is over. */
export async function scanFolder(local: string, folder: string): Promise<void> {
  await fetch(`${local}/scan`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ path: folder }),
  });
  const deadline = Date.now() + 60_000;
  for (;;) {
    const state = (await (await fetch(`${local}/library`)).json()) as { scanning: boolean };
    if (!state.scanning) return;
    if (Date.now() > deadline) throw new Error('scan did not finish');
    await new Promise((wait) => setTimeout(wait, 100));
  }
}
