// The coin-op credit pill above the now-playing bar, and the coin notice in the middle of the
// screen. Both replay a short pop.

import { Coins } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useServices } from '../../hooks/context';
import { CREDITS_NOT_SAVED } from '../../engine/credits';
import { useStore } from '../../hooks/store';
import { creditBadgePulses, creditBadgeText } from './badge';

/** Restarts the element's "pop" animation. */
function replayPop(element: HTMLElement | null): void {
  if (!element) return;
  element.classList.remove('pop');
  void element.offsetWidth;
  element.classList.add('pop');
}

export function CreditBadge() {
  const view = useStore(useServices().credits);
  const pill = useRef<HTMLDivElement>(null);
  const coins = view.credits.coins;
  const seen = useRef(coins);
  useEffect(() => {
    if (coins !== seen.current && coins > 0) replayPop(pill.current);
    seen.current = coins;
  }, [coins]);
  return (
    <div
      ref={pill}
      className={creditBadgePulses(view) ? 'frame-credit-badge is-pulsing' : 'frame-credit-badge'}
      role="status"
    >
      <Coins aria-hidden="true" />
      <span>{creditBadgeText(view)}</span>
    </div>
  );
}

/** The passing notice; else, for as long as it holds, a save of the counters that failed. */
export function CoinNotice() {
  const { notice, saveFailed } = useStore(useServices().credits);
  const text = notice ?? (saveFailed ? CREDITS_NOT_SAVED : null);
  if (!text) return null;
  return (
    // Keyed by its text, so each new notice pops again.
    <div key={text} className="frame-coin-notice glass pop" role="alert">
      <Coins aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}
