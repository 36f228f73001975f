// The "Playlists" tab: the saved playlists (this kiosk's first, then the server's); a tap loads
// one into the queue and starts it, the trash button deletes one after a confirming tap.

import { Folder, ListMusic, LoaderCircle, Server, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useConnection, useNavigation, useServices } from '../../hooks/context';
import { useRegisterLetters } from '../../components/page/page-context';
import type { PlaylistEntry } from '../../engine/playlists';
import { countOf, errorText, formatDuration } from './collection-text';
import './collection.css';

export function PlaylistsScreen() {
  const { playlists, player } = useServices();
  const { client } = useConnection();
  const { view } = useNavigation();
  const registerLetters = useRegisterLetters();
  const current = view === 'playlists';
  const [entries, setEntries] = useState<PlaylistEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [confirmId, setConfirmId] = useState<string | null>(null);
  const generation = useRef(0);
  const busy = useRef(false);

  const reload = useCallback(
    (fresh: boolean) => {
      const run = ++generation.current;
      if (fresh) {
        setError(null);
        setEntries(null);
      }
      playlists.list(client ?? undefined).then(
        (list) => {
          if (run === generation.current) setEntries(list);
        },
        (failure: unknown) => {
          if (run !== generation.current) return;
          setError(errorText(failure, 'Could not load playlists'));
          setEntries([]);
        },
      );
    },
    [playlists, client],
  );

  useEffect(() => {
    if (!current) return undefined;
    reload(true);
    // Saved or deleted elsewhere (the playlist panel) while this tab is shown: list again.
    return playlists.subscribe(() => reload(false));
  }, [current, reload, playlists]);

  // The letter rail lists the playlist names (the page wrapper shows it when letter jumps are on).
  useEffect(() => {
    if (!entries) return undefined;
    registerLetters(entries.map((entry) => entry.name));
    return () => registerLetters(null);
  }, [entries, registerLetters]);

  /** Runs one entry's action; taps on every entry are ignored until it ends. */
  const withBusy = (entry: PlaylistEntry, action: () => Promise<void>) => {
    if (busy.current) return;
    busy.current = true;
    setBusyId(entry.id);
    action().finally(() => {
      busy.current = false;
      setBusyId(null);
    });
  };

  const load = (entry: PlaylistEntry) =>
    withBusy(entry, async () => {
      try {
        const songs = await playlists.load(client ?? undefined, entry);
        if (songs.length === 0) setError(`"${entry.name}" is empty.`);
        else player.playQueue(songs, 0);
      } catch (failure) {
        setError(errorText(failure, 'Could not load that playlist.'));
      }
    });

  const remove = (entry: PlaylistEntry) =>
    withBusy(entry, async () => {
      try {
        await playlists.delete(client ?? undefined, entry);
        setConfirmId(null);
        setEntries((list) => list?.filter((other) => other !== entry) ?? null);
      } catch (failure) {
        setError(errorText(failure, 'Could not delete that playlist.'));
      }
    });

  return (
    <section className="coll coll-playlists">
      <header className="coll-head">
        <h1 className="coll-title">Playlists</h1>
        <p className="coll-sub">
          Tap a playlist to load it into the queue. Save new ones with the bookmark button on the playlist panel.
        </p>
      </header>
      {entries === null ? (
        <p className="coll-status">Loading playlists…</p>
      ) : entries.length === 0 ? (
        <div className="coll-empty">
          <p>No saved playlists yet.</p>
          <p className="coll-hint">Build a queue, then tap the bookmark on the playlist panel to save it.</p>
        </div>
      ) : (
        <ul className="coll-list">
          {entries.map((entry) => (
            <li key={`${entry.source}:${entry.id}`} className="coll-playlist">
              <button type="button" className="coll-playlist-load" onClick={() => load(entry)}>
                <span className="coll-playlist-icon">
                  {busyId === entry.id ? <LoaderCircle className="coll-spin" /> : <ListMusic />}
                </span>
                <span className="coll-text">
                  <span className="coll-name">{entry.name}</span>
                  <span className="coll-meta">
                    {countOf(entry.songCount, 'song')} · {formatDuration(entry.duration)}
                    {entry.source === 'server' ? (
                      <span className="coll-badge coll-badge-server">
                        <Server /> Server
                      </span>
                    ) : (
                      <span className="coll-badge">
                        <Folder /> Device
                      </span>
                    )}
                  </span>
                </span>
              </button>
              {confirmId === entry.id ? (
                <button type="button" className="coll-delete-confirm" onClick={() => remove(entry)}>
                  Delete?
                </button>
              ) : (
                <button
                  type="button"
                  className="coll-delete"
                  aria-label="Delete playlist"
                  title="Delete playlist"
                  onClick={() => {
                    if (!busy.current) setConfirmId(entry.id);
                  }}
                >
                  <Trash2 />
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {error && (
        <p className="coll-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
