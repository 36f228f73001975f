// When each queued song is expected to start, as the kiosk's clock shows it ("22:41"). Worked out
// again when the queue, the current song or playing changes, and every 15 seconds; the list is
// replaced only when a time changed, so rows redraw only then.

import { useEffect, useState } from 'react';
import { startClockTimes } from '../../engine/guest-rules';
import type { PlayerState } from '../../engine/player';
import { useServices } from '../../hooks/context';

const REFRESH_MS = 15_000;

type Times = readonly (string | undefined)[];

function sameTimes(a: Times, b: Times): boolean {
  return a.length === b.length && a.every((time, index) => time === b[index]);
}

export function useStartTimes(): Times {
  const { player, clock } = useServices();
  const [times, setTimes] = useState<Times>(() => startClockTimes(player.getState(), clock.now()));
  useEffect(() => {
    let seen: PlayerState | undefined;
    const update = (force: boolean) => {
      const state = player.getState();
      const moved =
        !seen ||
        state.queue !== seen.queue ||
        state.currentIndex !== seen.currentIndex ||
        state.duration !== seen.duration ||
        state.isPlaying !== seen.isPlaying;
      if (!force && !moved) return;
      seen = state;
      const next = startClockTimes(state, clock.now());
      setTimes((previous) => (sameTimes(previous, next) ? previous : next));
    };
    update(true);
    const unsubscribe = player.subscribe(() => update(false));
    const timer = clock.setInterval(() => update(true), REFRESH_MS);
    return () => {
      unsubscribe();
      clock.clearInterval(timer);
    };
  }, [player, clock]);
  return times;
}
