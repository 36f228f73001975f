// Hands the operator's rules for guests to the guest server through the shell, at start and on
// every change. Outside the shell, or when the server is not running, nothing happens.

import { useEffect } from 'react';
import { guestSongLimit } from '../engine/guest-rules';
import type { Preferences } from '../engine/types';
import type { NativeBridge } from '../native';

export function useGuestRules(prefs: Preferences, bridge: NativeBridge): void {
  const songs = guestSongLimit(prefs);
  useEffect(() => {
    if (!bridge.isNative()) return;
    bridge.invoke('queue_set_guest_song_limit', { songs }).catch(() => {});
  }, [songs, bridge]);
}
