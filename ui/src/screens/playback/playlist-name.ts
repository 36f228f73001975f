// The note about where a playlist goes.

import type { PlaylistSource } from '../../engine/playlists';

export const SAVE_TARGET_NOTES: Record<PlaylistSource, string> = {
  server: 'Saves to your Navidrome server. Syncs across devices and survives kiosk resets.',
  device: 'Saves to this device (local songs can’t live on the server).',
};
