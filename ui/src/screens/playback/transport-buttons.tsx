// The bar's centre: Previous, the round play button and Next.

import { Pause, Play, SkipBack, SkipForward, Square } from 'lucide-react';
import type { Ref } from 'react';
import { useServices } from '../../hooks/context';
import { useStoreSelector } from '../../hooks/store';
import { useCoinOpLock } from './use-coin-op-lock';

export function TransportButtons({ nextRef }: { nextRef?: Ref<HTMLButtonElement> }) {
  const { player } = useServices();
  const locked = useCoinOpLock();
  const hasCurrent = useStoreSelector(player, (state) => state.current !== null);
  const empty = useStoreSelector(player, (state) => state.queue.length === 0);
  const radio = useStoreSelector(player, (state) => state.radio !== null);
  const isPlaying = useStoreSelector(player, (state) => state.isPlaying);

  let play = { label: 'Start the party', icon: <Play aria-hidden="true" />, act: () => player.startParty() };
  if (radio) play = { label: 'Stop radio', icon: <Square aria-hidden="true" />, act: () => player.stopRadio() };
  else if (hasCurrent && isPlaying) play = { label: 'Pause', icon: <Pause aria-hidden="true" />, act: () => player.togglePlay() };
  else if (hasCurrent) play = { label: 'Play', icon: <Play aria-hidden="true" />, act: () => player.togglePlay() };

  return (
    <div className="np-transport">
      <button
        type="button"
        className={`np-icon-button${locked ? ' np-locked' : ''}`}
        title={locked ? 'Locked in coin-op mode' : 'Previous'}
        aria-label="Previous"
        disabled={empty}
        onClick={() => player.prev()}
      >
        <SkipBack aria-hidden="true" />
      </button>
      <button type="button" className="np-play" title={play.label} aria-label={play.label} onClick={play.act}>
        {play.icon}
      </button>
      <button
        ref={nextRef}
        type="button"
        className="np-icon-button"
        title="Next"
        aria-label="Next"
        disabled={empty}
        onClick={() => player.next()}
      >
        <SkipForward aria-hidden="true" />
      </button>
    </div>
  );
}
