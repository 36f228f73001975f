// Debian's supysonic, a real Subsonic server, as the music server in integration tests: a
// configuration in a temporary directory, one user, one scanned folder, the server on a free
// loopback port. It accepts only passwords, so a token adapter stands in front of it.

import { spawn, type ChildProcess } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import { createServer, request, type Server } from 'node:http';
import { join } from 'node:path';
import { freePort, runProgram, stopProcess, waitForHttp } from './processes';

export const hasSupysonic = existsSync('/usr/bin/supysonic-server') && existsSync('/usr/bin/supysonic-cli');

export interface RunningSupysonic {
  /** The token adapter's address, what the kiosk is configured with. */
  base: string;
  stop(): Promise<void>;
}

function config(dir: string): string {
  return [
    '[base]',
    `database_uri = sqlite:///${dir}/supysonic.db`,
    'follow_symlinks = no',
    '[webapp]',
    `cache_dir = ${dir}/cache`,
    `log_file = ${dir}/webapp.log`,
    'log_level = WARNING',
    'mount_webui = off',
    '[daemon]',
    `socket = ${dir}/daemon.sock`,
    'run_watcher = no',
    `log_file = ${dir}/daemon.log`,
    '',
  ].join('\n');
}

export async function startSupysonic(
  dir: string,
  musicDir: string,
  user: string,
  password: string,
): Promise<RunningSupysonic> {
  await mkdir(join(dir, 'cache'), { recursive: true });
  await writeFile(join(dir, 'supysonic.conf'), config(dir));
  await runProgram('supysonic-cli', ['user', 'add', user, '-p', password], { cwd: dir });
  await runProgram('supysonic-cli', ['folder', 'add', 'Library', musicDir], { cwd: dir });
  await runProgram('supysonic-cli', ['folder', 'scan', '--foreground', 'Library'], { cwd: dir });

  const port = await freePort();
  const child: ChildProcess = spawn(
    'supysonic-server',
    ['--server', 'waitress', '--host', '127.0.0.1', '--port', String(port), '--threads', '4'],
    { cwd: dir, stdio: 'ignore' },
  );
  const upstream = `http://127.0.0.1:${port}`;
  const adapter = await startTokenAdapter(upstream, password);
  try {
    const query = new URLSearchParams({ u: user, p: password, c: 'test', v: '1.10.2', f: 'json' });
    await waitForHttp(`${upstream}/rest/ping.view?${query}`, 30000);
  } catch (error) {
    await Promise.all([stopProcess(child), closeServer(adapter.server)]);
    throw error;
  }
  return {
    base: adapter.base,
    stop: async () => {
      await Promise.all([stopProcess(child), closeServer(adapter.server)]);
    },
  };
}

/**
 * Checks the token form of Subsonic authentication (t = MD5(password + s)) and forwards the
 * request with the password instead; a wrong token gets Subsonic error 40.
 */
export async function startTokenAdapter(upstream: string, password: string): Promise<{ base: string; server: Server }> {
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://adapter');
    const salt = url.searchParams.get('s') ?? '';
    const token = url.searchParams.get('t') ?? '';
    const expected = createHash('md5').update(password + salt, 'utf8').digest('hex');
    if (!salt || token !== expected) {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ 'subsonic-response': { status: 'failed', version: '1.10.2', error: { code: 40, message: 'Wrong username or password' } } }));
      return;
    }
    url.searchParams.delete('t');
    url.searchParams.delete('s');
    url.searchParams.set('p', password);
    const forward = request(`${upstream}${url.pathname}?${url.searchParams}`, { method: req.method, headers: { ...req.headers, host: new URL(upstream).host } }, (answer) => {
      res.writeHead(answer.statusCode ?? 502, answer.headers);
      answer.pipe(res);
    });
    forward.on('error', () => {
      res.writeHead(502);
      res.end();
    });
    req.pipe(forward);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return { base: `http://127.0.0.1:${port}`, server };
}

function closeServer(server: Server): Promise<void> {
  server.closeAllConnections();
  return new Promise((resolve) => server.close(() => resolve()));
}
