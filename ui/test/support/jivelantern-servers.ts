// Starts the project's own servers (the local library server and the guest queue server, without
// a window) for integration tests, with a data directory of the test's own.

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

export interface RunningServers {
  local: string;
  queue: string;
  stop(): Promise<void>;
}

/** Biography look-ups go to a closed loopback port, so no test reaches the internet. */
const OFFLINE = 'http://127.0.0.1:9';

export async function startServers(dataDir: string): Promise<RunningServers> {
  const child: ChildProcess = spawn(
    SERVERS_BIN,
    ['--musicbrainz-base', OFFLINE, '--wikidata-base', OFFLINE, '--wikipedia-base', OFFLINE],
    {
      env: { ...process.env, JIVELANTERN_DATA_DIR: dataDir, JIVELANTERN_STAR_DB: resolve(dataDir, 'stars.json') },
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  );
  let stderr = '';
  child.stderr!.on('data', (chunk) => (stderr += chunk));
  const firstLine = await new Promise<string>((resolveLine, reject) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once('line', (line) => {
      lines.close();
      resolveLine(line);
    });
    child.once('exit', (code) => reject(new Error(`jivelantern-servers exited ${code}: ${stderr}`)));
    child.once('error', reject);
  });
  const info = JSON.parse(firstLine) as { local: string; queue: string };
  return { local: info.local, queue: info.queue, stop: () => stopProcess(child) };
}
