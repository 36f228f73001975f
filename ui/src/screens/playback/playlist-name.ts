// The save dialog's name entry and the note about where a playlist goes.

import { PLAYLIST_NAME_MAX, type PlaylistSource } from '../../engine/playlists';

/** The name with the text appended, keeping its first 60 characters. */
export function typeIntoName(name: string, text: string): string {
  return Array.from(name + text).slice(0, PLAYLIST_NAME_MAX).join('');
}

/** The name without its last character. */
export function backspaceName(name: string): string {
  return Array.from(name).slice(0, -1).join('');
}

export type NameKeyAction =
  | { kind: 'type'; text: string }
  | { kind: 'backspace' }
  | { kind: 'save' }
  | { kind: 'close' }
  | { kind: 'none' };

/** What a physical key does in the save dialog. */
export function nameKeyAction(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>): NameKeyAction {
  const { key } = event;
  if (key === 'Escape') return { kind: 'close' };
  if (key === 'Enter') return { kind: 'save' };
  if (key === 'Backspace') return { kind: 'backspace' };
  if (event.ctrlKey || event.metaKey || event.altKey || Array.from(key).length !== 1) return { kind: 'none' };
  return { kind: 'type', text: key };
}

export const SAVE_TARGET_NOTES: Record<PlaylistSource, string> = {
  server: 'Saves to your Navidrome server. Syncs across devices and survives kiosk resets.',
  device: 'Saves to this device (local songs can’t live on the server).',
};
