// "Closed for tonight": covers the kiosk once closing time has passed. The song that plays still
// ends; a tap by the operator (behind the PIN, when one is set) opens again and starts the music.

import { MoonStar } from 'lucide-react';
import { useServices } from '../../hooks/context';
import { useStore } from '../../hooks/store';
import './closed-overlay.css';

export function ClosedOverlay() {
  const { closing, player, operatorGate } = useServices();
  const { closed, closingTime } = useStore(closing);
  if (!closed) return null;
  const reopen = () =>
    void operatorGate.request(() => {
      closing.reopen();
      if (!player.getState().isPlaying) player.togglePlay();
    });
  return (
    <button type="button" className="closed-overlay" onClick={reopen} aria-label="Closed for tonight. Tap to open again">
      <MoonStar aria-hidden="true" />
      <span className="closed-title">Closed for tonight</span>
      <span className="closed-hint">Closing time {closingTime} · operator: tap to open again</span>
    </button>
  );
}
