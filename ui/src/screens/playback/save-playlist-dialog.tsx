// The save dialog of the playlist panel: a name typed on the touch keyboard (or physical keys)
// and where the playlist will live.

import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useConnection, useServices } from '../../hooks/context';
import { typedKey } from '../../components/keyboard/form-keys';
import { OnScreenKeyboard } from '../../components/keyboard/on-screen-keyboard';
import { appendText, dropLastCharacter } from '../../components/keyboard/text-buffer';
import { useKeyOwner } from '../../components/keys/use-key-owner';
import { useStoreSelector } from '../../hooks/store';
import { PLAYLIST_MESSAGES, PLAYLIST_NAME_MAX, playlistDestination } from '../../engine/playlists';
import { SAVE_TARGET_NOTES } from './playlist-name';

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

  useEffect(() => {
    mounted.current = true;
    // Physical keys go to the dialog, not to whatever had focus behind it.
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    return () => {
      mounted.current = false;
    };
  }, []);

  const type = (text: string) => {
    if (!busy.current) setName((current) => appendText(current, text, PLAYLIST_NAME_MAX));
  };
  const erase = () => {
    if (!busy.current) setName(dropLastCharacter);
  };

  // The dialog holds the physical keys while it is open: nothing behind it hears them.
  useKeyOwner(
    {
      onKey: (event) => {
        const key = typedKey(event);
        if (!key) return;
        event.preventDefault();
        if (key.kind === 'escape') onClose();
        else if (key.kind === 'enter') void save();
        else if (key.kind === 'backspace') erase();
        else if (key.kind === 'text') type(key.text);
      },
    },
    { layer: 'overlay' },
  );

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
          onKey={type}
          onBackspace={erase}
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
