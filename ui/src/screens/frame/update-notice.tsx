// The card that tells the operator a newer version exists.

import { useState } from 'react';
import { useServices } from '../../hooks/context';
import { openUrl } from '../../app/open-url';
import type { UpdateState } from './update-status';

export function UpdateNotice({ update }: { update: UpdateState }) {
  const { bridge } = useServices();
  const [later, setLater] = useState(false);
  const [changesOpen, setChangesOpen] = useState(false);
  const status = update.status;
  if (!status || !status.updateAvailable || status.suppressed || later) return null;
  const shown = status.latestVersion || status.currentVersion;

  const dontRemind = async () => {
    if (bridge.isNative()) await bridge.invoke('dismiss_update', { latestVersion: shown }).catch(() => {});
    setLater(true);
    update.refresh();
  };

  return (
    <aside className="frame-update glass" aria-label="Update available">
      <p className="frame-update-caption">Update available</p>
      <h2 className="frame-update-heading">New version {shown}</h2>
      <p className="frame-update-text">
        You're on {status.currentVersion}. No rush, keep your version if you like it.
      </p>
      {status.changelog.length > 0 && (
        <>
          <button
            type="button"
            className="frame-update-toggle"
            aria-expanded={changesOpen}
            onClick={() => setChangesOpen((open) => !open)}
          >
            What's new
          </button>
          {changesOpen && (
            <ul className="frame-update-changes">
              {status.changelog.map((line, index) => (
                <li key={index}>{line}</li>
              ))}
            </ul>
          )}
        </>
      )}
      <div className="frame-update-actions">
        <button type="button" className="frame-update-download" onClick={() => void openUrl(bridge, status.downloadUrl)}>
          Download
        </button>
        <button type="button" onClick={() => setLater(true)}>
          Later
        </button>
        <button type="button" onClick={() => void dontRemind()}>
          Don't remind me
        </button>
      </div>
    </aside>
  );
}
