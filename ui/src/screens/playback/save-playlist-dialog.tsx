// The save dialog of the playlist panel: a name typed on the touch keyboard (or physical keys)
// and where the playlist will live.

import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useConnection, useServices } from '../../app/context';
import { OnScreenKeyboard } from '../../components/keyboard/on-screen-keyboard';
import { useStoreSelector } from '../../engine/hooks';
import { PLAYLIST_MESSAGES, playlistDestination } from '../../engine/playlists';
import { SAVE_TARGET_NOTES, backspaceName, nameKeyAction, typeIntoName } from './playlist-name';

export function SavePlaylistDialog({ onClose }: { onClose(): void }) {
  const { player, playlists } = useServices();
  const { client } = useConnection();
  const queue = useStoreSelector(player, (state) => state.queue);
  const [name, setName] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const mounted = useRef(true);
  const busy = useRef(false);

  const save = async () => {
    if (busy.current) return;
    busy.current = true;
    setSaving(true);
    setError('');
    try {
      await playlists.saveQueue(client ?? undefined, name, queue);
      if (!mounted.current) return;
      setName('');
      onClose();
    } catch (failure) {
      if (!mounted.current) return;
      setError(failure instanceof Error && failure.message ? failure.message : PLAYLIST_MESSAGES.failed);
    } finally {
      busy.current = false;
      if (mounted.current) setSaving(false);
    }
  };

  // The latest handlers for the window's key listener.
  const keys = useRef({ save, onClose });
  keys.current = { save, onClose };

  useEffect(() => {
    mounted.current = true;
    // Physical keys go to the dialog, not to whatever had focus behind it.
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    const onKeyDown = (event: KeyboardEvent) => {
      const action = nameKeyAction(event);
      if (action.kind === 'none') return;
      event.preventDefault();
      if (action.kind === 'close') keys.current.onClose();
      else if (action.kind === 'save') void keys.current.save();
      else if (busy.current) return;
      else if (action.kind === 'backspace') setName(backspaceName);
      else setName((current) => typeIntoName(current, action.text));
    };
    window.addEventListener('keydown', onKeyDown);
    return () => {
      mounted.current = false;
      window.removeEventListener('keydown', onKeyDown);
    };
  }, []);

  const destination = playlistDestination(client ?? undefined, queue);

  return createPortal(
    <div
      className="sp-layer"
      onClick={(event) => {
        if (event.target === event.currentTarget && !saving) onClose();
      }}
    >
      <div className="sp-card" role="dialog" aria-modal="true" aria-label="Save playlist">
        <h2 className="sp-heading">Save playlist</h2>
        <div className={`sp-name${name ? '' : ' sp-name-empty'}`} aria-label="Playlist name">
          {name ? <span className="sp-name-text">{name}</span> : null}
          <span className="caret sp-caret" aria-hidden="true" />
          {name ? null : <span className="sp-placeholder">Playlist name…</span>}
        </div>
        <OnScreenKeyboard
          disabled={saving}
          onKey={(char) => setName((current) => typeIntoName(current, char))}
          onBackspace={() => setName(backspaceName)}
          onEnter={() => void save()}
        />
        <p className="sp-note">{SAVE_TARGET_NOTES[destination]}</p>
        {error && (
          <p className="sp-error" role="alert">
            {error}
          </p>
        )}
        <div className="sp-actions">
          <button type="button" className="sp-button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="sp-button sp-button-primary" onClick={() => void save()}>
            {saving ? <span className="spinner sp-spinner" aria-label="Saving" /> : 'Save'}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
