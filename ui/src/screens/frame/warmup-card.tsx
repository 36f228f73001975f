// The album-art warm-up card: announced on the first start with a library, then the progress of
// the run, then its end. The settings' art cache clearing starts it again, at once when the
// main frame is up, else when it comes.

import { ImageDown, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { albumTileCoverWidth } from '../../components/album-grid/columns';
import { useConnection, useOverlays, useServices } from '../../hooks/context';
import { usePreferences } from '../../hooks/use-preferences';
import { pageFetch, type Fetch } from '../../engine/types';
import {
  WARMUP_START_DELAY_MS,
  readWarmupFlags,
  runWarmup,
  writeWarmupFlags,
} from './warmup';

type Phase =
  | { kind: 'hidden' }
  | { kind: 'intro' }
  | { kind: 'running'; done: number; total: number }
  | { kind: 'ready' }
  | { kind: 'failed'; message: string };

export function WarmupCard({ fetch = pageFetch }: { fetch?: Fetch }) {
  const { storage, clock } = useServices();
  const { client } = useConnection();
  const { artCacheCleared } = useOverlays();
  const { coverSize } = usePreferences();
  const [phase, setPhase] = useState<Phase>({ kind: 'hidden' });
  const running = useRef(false);
  const cancelled = useRef(false);
  const startAgain = useRef(false);

  const start = useCallback(() => {
    if (!client) return;
    if (running.current) {
      // The cache was cleared under a run: its workers stop, and a new run starts when they have.
      startAgain.current = true;
      cancelled.current = true;
      return;
    }
    running.current = true;
    cancelled.current = false;
    setPhase({ kind: 'running', done: 0, total: 0 });
    runWarmup(client, fetch, {
      onProgress: (done, total) => {
        if (!cancelled.current) setPhase({ kind: 'running', done, total });
      },
      cancelled: () => cancelled.current,
    }, albumTileCoverWidth(coverSize, window.innerWidth))
      .then(() => {
        if (cancelled.current) return;
        writeWarmupFlags(storage, { done: true });
        setPhase({ kind: 'ready' });
      })
      .catch((error: unknown) => {
        if (!cancelled.current) setPhase({ kind: 'failed', message: error instanceof Error ? error.message : String(error) });
      })
      .finally(() => {
        running.current = false;
        if (!startAgain.current) return;
        startAgain.current = false;
        start();
      });
  }, [client, fetch, storage, coverSize]);

  // First start with a library: announce, then run.
  useEffect(() => {
    const flags = readWarmupFlags(storage);
    if (!client || flags.done || flags.dismissed) return undefined;
    setPhase({ kind: 'intro' });
    // Dismissed meanwhile: no run.
    const timer = clock.setTimeout(() => {
      if (!readWarmupFlags(storage).dismissed) start();
    }, WARMUP_START_DELAY_MS);
    return () => clock.clearTimeout(timer);
  }, [client, storage, clock, start]);

  // The art cache was cleared (which also forgot the flags): run at once.
  const cleared = useRef(artCacheCleared);
  useEffect(() => {
    if (artCacheCleared === cleared.current) return;
    cleared.current = artCacheCleared;
    start();
  }, [artCacheCleared, start]);

  const close = () => {
    writeWarmupFlags(storage, { dismissed: true });
    setPhase({ kind: 'hidden' });
  };
  const cancel = () => {
    cancelled.current = true;
    startAgain.current = false;
    close();
  };

  if (phase.kind === 'hidden') return null;
  const percent =
    phase.kind === 'ready' ? 100 : phase.kind === 'running' && phase.total > 0 ? Math.round((phase.done / phase.total) * 100) : 0;

  return (
    <section className="frame-warmup glass" aria-label="Album art">
      <ImageDown className="frame-warmup-icon" aria-hidden="true" />
      <div className="frame-warmup-body">
        {phase.kind === 'intro' && (
          <>
            <h2>Preparing album art</h2>
            <p>The first launch is slower while covers are saved locally. Every launch after is instant.</p>
          </>
        )}
        {phase.kind === 'running' && (
          <>
            <h2>
              Caching album art… {phase.done}/{phase.total}
            </h2>
            <p>Saved on this device. Only done once.</p>
          </>
        )}
        {phase.kind === 'ready' && (
          <>
            <h2>Album art ready</h2>
            <p>Covers are now served from local disk.</p>
          </>
        )}
        {phase.kind === 'failed' && (
          <>
            <h2>Album art cache failed</h2>
            <p>{phase.message}</p>
          </>
        )}
        {(phase.kind === 'running' || phase.kind === 'ready') && (
          <div
            className="frame-warmup-bar"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent}
          >
            <span style={{ width: `${percent}%` }} />
          </div>
        )}
        {phase.kind === 'running' && (
          <div className="frame-warmup-foot">
            <span>Optimizing for offline-consistent load</span>
            <button type="button" className="frame-warmup-link" onClick={cancel}>
              Cancel
            </button>
          </div>
        )}
        {phase.kind === 'ready' && (
          <button type="button" className="frame-warmup-done" onClick={close}>
            Got it
          </button>
        )}
      </div>
      <button
        type="button"
        className="frame-warmup-close"
        aria-label="Dismiss"
        disabled={phase.kind === 'running'}
        onClick={close}
      >
        <X aria-hidden="true" />
      </button>
    </section>
  );
}
