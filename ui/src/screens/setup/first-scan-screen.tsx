// Waits for the first scan of the local folder: polls the local server's library state at once
// and then every second, shows what has been found so far, and reports completion to the frame.

import { RefreshCw } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useConnection, useServices } from '../../hooks/context';
import logoUrl from '../../assets/logo.svg';
import type { TimerId } from '../../engine/clock';
import { readSourceChoice, type LibraryStatus } from '../../engine/sources/local';
import { foundLine, scanComplete, scanFailure } from './scan-progress';
import './setup.css';

export const FIRST_SCAN_POLL_MS = 1000;

export interface FirstScanScreenProps {
  onComplete(): void;
}

export function FirstScanScreen({ onComplete }: FirstScanScreenProps) {
  const services = useServices();
  const local = useConnection().localClient ?? services.local;
  const [status, setStatus] = useState<LibraryStatus | null>(null);
  const [notResponding, setNotResponding] = useState(false);
  const [retrying, setRetrying] = useState(false);
  const completed = useRef(onComplete);
  completed.current = onComplete;

  useEffect(() => {
    const { clock } = services;
    let stopped = false;
    let timer: TimerId | undefined;
    const poll = async () => {
      try {
        const next = await local.getLibraryStatus();
        if (stopped) return;
        setStatus(next);
        setNotResponding(false);
        if (scanComplete(next)) {
          stopped = true;
          completed.current();
          return;
        }
      } catch {
        if (stopped) return;
        setNotResponding(true);
      }
      timer = clock.setTimeout(() => void poll(), FIRST_SCAN_POLL_MS);
    };
    void poll();
    return () => {
      stopped = true;
      clock.clearTimeout(timer);
    };
  }, [local, services]);

  const retry = async () => {
    setRetrying(true);
    try {
      await local.scan(readSourceChoice(services.storage).path ?? '');
    } catch {
      setNotResponding(true);
    } finally {
      setRetrying(false);
    }
  };

  const failure = scanFailure(status, notResponding);

  return (
    <div className="setup-page first-scan">
      <div className="first-scan-column">
        <img className="setup-logo" src={logoUrl} alt="" width={80} height={80} draggable={false} />
        {failure === undefined ? (
          <>
            <span className="spinner first-scan-spinner" aria-hidden="true" />
            <h1 className="first-scan-title">Scanning your library…</h1>
            <p className="first-scan-count" aria-live="polite">
              {foundLine(status)}
            </p>
            <p className="setup-note">One-time first scan. JiveLantern is building your music index.</p>
          </>
        ) : (
          <>
            <h1 className="first-scan-title">Couldn't scan that folder</h1>
            <p className="setup-error" role="alert">
              {failure}
            </p>
            <button type="button" className="action-button setup-button setup-primary" disabled={retrying} onClick={() => void retry()}>
              {retrying ? (
                <>
                  <span className="spinner" aria-hidden="true" /> Scanning…
                </>
              ) : (
                <>
                  <RefreshCw aria-hidden="true" /> Retry scan
                </>
              )}
            </button>
            <p className="setup-note">Wrong folder? Check the path in Setup and restart JiveLantern.</p>
          </>
        )}
      </div>
    </div>
  );
}
