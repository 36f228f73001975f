// The now-playing bar floating at the bottom of the main frame: seek row, what plays, transport,
// the lyrics pill, the Auto DJ star and the volume.

import { MicVocal, Star } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import { useOverlays, useServices } from '../../hooks/context';
import { useStoreSelector } from '../../hooks/store';
import { pillMargin } from './bar-layout';
import { NowPlayingInfo } from './now-playing-info';
import { SeekRow } from './seek-row';
import { TransportButtons } from './transport-buttons';
import { usePreferences } from '../../hooks/use-preferences';
import { useCoinOpLock } from './use-coin-op-lock';
import { VolumeControl } from './volume-control';
import './playback.css';

/** The pill is centred again this long after the song changed, once the layout has settled. */
const PILL_RECENTRE_MS = 350;

export function NowPlayingBar() {
  const { player } = useServices();
  const { lyrics, lyricsLoading, lyricsOpen, setLyricsOpen } = useOverlays();
  const prefs = usePreferences();
  const locked = useCoinOpLock();
  const current = useStoreSelector(player, (state) => state.current);
  const radio = useStoreSelector(player, (state) => state.radio !== null);
  const favoriteIds = useStoreSelector(player.favorites, (state) => state.favoriteIds);

  const nextRef = useRef<HTMLButtonElement>(null);
  const pillRef = useRef<HTMLButtonElement>(null);
  const starRef = useRef<HTMLButtonElement>(null);
  useCentredPill(nextRef, pillRef, starRef, current?.id);

  const lyricsAvailable = !lyricsLoading && (lyrics?.lines.length ?? 0) > 0;
  const pillTone = lyricsOpen ? 'np-pill-open' : lyricsAvailable ? 'np-pill-available' : '';
  const showStar = current !== null && prefs.autoDj === true;
  const starred = current !== null && favoriteIds.has(current.id);

  return (
    <div className="np-bar" role="region" aria-label="Now playing">
      {!radio && <SeekRow enabled={current !== null} locked={locked} />}
      <div className="np-main">
        <div className="np-left">
          <NowPlayingInfo />
        </div>
        <TransportButtons nextRef={nextRef} />
        <div className="np-right">
          <button
            ref={pillRef}
            type="button"
            className={`np-pill ${pillTone}`}
            aria-pressed={lyricsOpen}
            disabled={current === null}
            onClick={() => setLyricsOpen(!lyricsOpen)}
          >
            <MicVocal aria-hidden="true" />
            Lyrics
          </button>
          <button
            ref={starRef}
            type="button"
            className={`np-icon-button np-star${starred ? ' np-star-on' : ''}${showStar ? '' : ' np-placeholder'}`}
            title="Favorite"
            aria-label="Favorite"
            aria-pressed={starred}
            aria-hidden={!showStar}
            tabIndex={showStar ? undefined : -1}
            disabled={!showStar}
            onClick={() => current && void player.favorites.toggleStarSong(current)}
          >
            <Star aria-hidden="true" />
          </button>
          <VolumeControl />
        </div>
      </div>
    </div>
  );
}

/** Keeps the lyrics pill centred between the Next button and the star. */
function useCentredPill(
  nextRef: RefObject<HTMLButtonElement | null>,
  pillRef: RefObject<HTMLButtonElement | null>,
  starRef: RefObject<HTMLButtonElement | null>,
  songId: string | undefined,
) {
  const centre = useRef(() => {});
  centre.current = () => {
    const next = nextRef.current;
    const pill = pillRef.current;
    const star = starRef.current;
    if (!next || !pill || !star) return;
    const margin = parseFloat(pill.style.marginLeft) || 0;
    const pillBox = pill.getBoundingClientRect();
    const left = pillMargin(
      next.getBoundingClientRect().right,
      star.getBoundingClientRect().left,
      pillBox.left - margin,
      pillBox.width,
    );
    pill.style.marginLeft = `${left}px`;
  };

  useEffect(() => {
    const onResize = () => centre.current();
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  useLayoutEffect(() => {
    centre.current();
    const timer = setTimeout(() => centre.current(), PILL_RECENTRE_MS);
    return () => clearTimeout(timer);
  }, [songId]);
}
