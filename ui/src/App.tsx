import { useEffect, useState } from 'react';
import logoUrl from './assets/logo.svg';
import { invoke, isNative, localBase, queueInfo } from './native';
import './App.css';

type Ping = 'pending' | 'ok' | 'failed';

interface ShellStatus {
  version: string;
  ping: Ping;
}

async function fetchVersion(): Promise<string> {
  if (!isNative()) return 'unknown';
  try {
    const version = await invoke<unknown>('app_version');
    return typeof version === 'string' ? version : 'unknown';
  } catch (error) {
    console.error(`app_version failed: ${String(error)}`);
    return 'unknown';
  }
}

async function pingLocalServer(base: string): Promise<Ping> {
  if (!base) return 'failed';
  try {
    const response = await fetch(`${base}/ping`, { signal: AbortSignal.timeout(5000) });
    const body: unknown = await response.json();
    return response.ok && (body as { ok?: unknown } | null)?.ok === true ? 'ok' : 'failed';
  } catch {
    return 'failed';
  }
}

export function App() {
  const local = localBase();
  const queue = queueInfo();
  const [status, setStatus] = useState<ShellStatus>({ version: '…', ping: 'pending' });

  useEffect(() => {
    let current = true;
    void Promise.all([fetchVersion(), pingLocalServer(local)]).then(([version, ping]) => {
      if (!current) return;
      setStatus({ version, ping });
      console.info(
        `jivelantern ready version=${version} local=${local || 'none'} ` +
          `queue=${queue.baseUrl || 'none'} ping=${ping}`,
      );
    });
    return () => {
      current = false;
    };
  }, [local, queue.baseUrl]);

  return (
    <main className="splash">
      <img className="splash-logo" src={logoUrl} alt="" width={160} height={160} />
      <h1 className="splash-name">JiveLantern</h1>
      <p className="splash-version">Version {status.version}</p>
      <dl className="splash-addresses">
        <dt>Local library</dt>
        <dd>
          {local || 'not running'}
          <span className={`splash-ping splash-ping-${status.ping}`}>
            {status.ping === 'pending' ? 'checking…' : status.ping === 'ok' ? 'answering' : 'no answer'}
          </span>
        </dd>
        <dt>Guest queue</dt>
        <dd>{queue.baseUrl || 'not running'}</dd>
      </dl>
    </main>
  );
}
