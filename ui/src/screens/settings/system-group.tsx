// Maintenance: the cover cache, the Home listening stats, updates and the agreement.

import { Download, FileText, RefreshCw } from 'lucide-react';
import { useCallback, useState } from 'react';
import { useOverlays, useServices } from '../../hooks/context';
import { openUrl } from '../../app/open-url';
import { STORAGE_KEYS, readText, writeFlag } from '../../engine/storage';
import { queueInfo } from '../../native';
import { AGREEMENT_TITLE, AGREEMENT_VERSION } from '../agreement/agreement-text';
import { PinCard } from './pin-card';
import { Card, ResultLine } from './controls';
import {
  checkUpdatesNow,
  clearArtCache,
  updateOutcome,
  type ActionResult,
  type UpdateStatus,
} from './system-actions';

export type Phase<T> = { phase: 'idle' } | { phase: 'working' } | { phase: 'done'; result: T };

export interface SystemActions {
  /** The guest server's address ("" when this page does not know one). */
  artCacheBase: string;
  /** Updates can be checked (inside the desktop shell). */
  canCheckUpdates: boolean;
  /** An operator PIN can be kept (inside the desktop shell). */
  canSetPin: boolean;
  art: Phase<ActionResult>;
  stats: ActionResult | null;
  update: Phase<UpdateStatus>;
  clearArt(): void;
  clearStats(): void;
  checkUpdates(): void;
}

/** The address of the guest server's cover cache: from the shell, else the stored override. */
export function guestServerBase(storage: Parameters<typeof readText>[0]): string {
  return queueInfo().baseUrl || readText(storage, STORAGE_KEYS.queueBase) || '';
}

/** The System actions and their outcomes; kept by the panel so they survive the agreement view. */
export function useSystemActions(): SystemActions {
  const { storage, bridge, history } = useServices();
  const { notifyArtCacheCleared } = useOverlays();
  const [artCacheBase] = useState(() => guestServerBase(storage));
  const [art, setArt] = useState<Phase<ActionResult>>({ phase: 'idle' });
  const [stats, setStats] = useState<ActionResult | null>(null);
  const [update, setUpdate] = useState<Phase<UpdateStatus>>({ phase: 'idle' });

  const clearArt = useCallback(() => {
    setArt({ phase: 'working' });
    void clearArtCache(artCacheBase).then((result) => {
      if (result.ok) {
        // The warm-up runs again, also when this was asked from the setup screen's Options.
        writeFlag(storage, STORAGE_KEYS.warmupArtDone, false);
        writeFlag(storage, STORAGE_KEYS.warmupArtDismissed, false);
        notifyArtCacheCleared();
      }
      setArt({ phase: 'done', result });
    });
  }, [artCacheBase, notifyArtCacheCleared, storage]);

  const clearStats = useCallback(() => {
    if (history.clear()) setStats({ ok: true, message: 'Home stats cleared. Popular and Recently Played are now empty.' });
    else setStats({ ok: false, message: 'Could not clear Home stats: this device’s storage refused the change.' });
  }, [history]);

  const checkUpdates = useCallback(() => {
    setUpdate({ phase: 'working' });
    void checkUpdatesNow(bridge).then((result) => setUpdate({ phase: 'done', result }));
  }, [bridge]);

  return {
    artCacheBase,
    canCheckUpdates: bridge.isNative(),
    canSetPin: bridge.isNative(),
    art,
    stats,
    update,
    clearArt,
    clearStats,
    checkUpdates,
  };
}

export function SystemGroup({ actions, onReadAgreement }: { actions: SystemActions; onReadAgreement: () => void }) {
  const { bridge } = useServices();
  const { art, stats, update } = actions;
  return (
    <>
      {actions.artCacheBase !== '' && (
        <Card
          title="Album art cache"
          hint="Covers are saved on this device and served from disk. If a cover won't update, clear the cache to rebuild it from your server."
        >
          <button
            type="button"
            className="action-button settings-button"
            disabled={art.phase === 'working'}
            onClick={actions.clearArt}
          >
            {art.phase === 'working' ? (
              <>
                <span className="spinner" aria-hidden="true" />
                Clearing…
              </>
            ) : (
              'Clear art cache'
            )}
          </button>
          {art.phase === 'done' && <ResultLine ok={art.result.ok}>{art.result.message}</ResultLine>}
        </Card>
      )}
      <Card title="Listening stats" hint="Popular and Recently Played on Home. Clear to reset them to empty.">
        <button type="button" className="action-button settings-button" onClick={actions.clearStats}>
          Clear Home stats
        </button>
        {stats && <ResultLine ok={stats.ok}>{stats.message}</ResultLine>}
      </Card>
      {actions.canCheckUpdates && (
        <Card title="Check for updates" hint="Looks for a newer version of JiveLantern">
          <button
            type="button"
            className="action-button settings-button"
            disabled={update.phase === 'working'}
            onClick={actions.checkUpdates}
          >
            {update.phase === 'working' ? (
              <>
                <span className="spinner" aria-hidden="true" /> Checking…
              </>
            ) : (
              <>
                <RefreshCw aria-hidden="true" /> Check for updates
              </>
            )}
          </button>
          {update.phase === 'done' && <UpdateResult status={update.result} open={(url) => void openUrl(bridge, url)} />}
        </Card>
      )}
      {actions.canSetPin && <PinCard />}
      <Card
        title={AGREEMENT_TITLE}
        hint={`Version ${AGREEMENT_VERSION} of the terms you accepted. Read it any time.`}
      >
        <button type="button" className="action-button settings-button" onClick={onReadAgreement}>
          <FileText aria-hidden="true" />
          Read the agreement
        </button>
      </Card>
    </>
  );
}

function UpdateResult({ status, open }: { status: UpdateStatus; open: (url: string) => void }) {
  const outcome = updateOutcome(status);
  if (outcome.kind === 'error') {
    return (
      <p className="settings-error-box" role="status">
        {outcome.message}
      </p>
    );
  }
  if (outcome.kind === 'available') {
    const url = outcome.downloadUrl;
    return (
      <div className="settings-update">
        <ResultLine ok>{outcome.message}</ResultLine>
        {url && (
          <button type="button" className="action-button settings-button settings-button-accent" onClick={() => open(url)}>
            <Download aria-hidden="true" /> Download
          </button>
        )}
      </div>
    );
  }
  return <ResultLine ok>{outcome.message}</ResultLine>;
}
