// The idle screensaver: what is playing, over the animated visual in the accent colour, with the
// lyrics beside the cover and the next song. Any touch, key or wheel fades it out and hands the
// kiosk back.

import { Radio } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useConnection, useOverlays, useServices } from '../../hooks/context';
import { usePreferences } from '../../hooks/use-preferences';
import { Cover, coverUrl } from '../../components/cover';
import { useKeyOwner } from '../../components/keys/use-key-owner';
import { useStoreSelector } from '../../hooks/store';
import type { Lyrics } from '../../engine/types';
import { visualStyle, type Rect } from './geometry';
import { syncedLine, windowAround } from './lyrics-window';
import { useSaverReport } from './saver-report';
import { VisualizerCanvas } from './visualizer-canvas';
import './screensaver.css';

const DISMISS_EVENTS = ['pointerdown', 'keydown', 'wheel'] as const;
/** The fade-out; the layer keeps catching the dismissing tap's release and click meanwhile. */
export const FADE_OUT_MS = 600;

export interface ScreensaverProps {
  onDismiss: () => void;
}

export function Screensaver({ onDismiss }: ScreensaverProps) {
  const { player } = useServices();
  const connection = useConnection();
  const { lyrics } = useOverlays();
  const prefs = usePreferences();
  const current = useStoreSelector(player, (s) => s.current);
  const radio = useStoreSelector(player, (s) => s.radio);
  const isPlaying = useStoreSelector(player, (s) => s.isPlaying);
  const next = useStoreSelector(player, (s) => s.queue[s.currentIndex + 1] ?? null);
  const scrim = useRef<Rect | null>(null);
  const style = visualStyle(prefs.visualizerStyle);
  const reactive = prefs.visualizerFFT === true;
  useSaverReport(player, style, reactive);

  // Keys only wake the kiosk: nothing under the screensaver hears them.
  useKeyOwner({ onKey: (event) => event.preventDefault() }, { layer: 'overlay' });

  const [leaving, setLeaving] = useState(false);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;
  useEffect(() => {
    let timer: number | undefined;
    const handler = () => {
      if (timer !== undefined) return;
      setLeaving(true);
      timer = window.setTimeout(() => dismiss.current(), FADE_OUT_MS);
    };
    for (const type of DISMISS_EVENTS) window.addEventListener(type, handler, { capture: true });
    return () => {
      window.clearTimeout(timer);
      for (const type of DISMISS_EVENTS) window.removeEventListener(type, handler, { capture: true });
    };
  }, []);

  const shownLyrics = prefs.visualizerLyrics && !radio && lyrics && lyrics.lines.length > 0 ? lyrics : null;
  const caption = radio ? 'Internet Radio' : isPlaying ? 'Now Playing' : 'Paused';
  const title = radio ? radio.name : (current?.title ?? 'Nothing playing');
  const second = radio ? 'Internet Radio' : current?.artist;
  const third = radio ? radio.genre : current?.album;
  const cover = radio ? undefined : coverUrl(connection, current?.coverArt, 800, current?.source);

  const art = (
    <div className="saver-cover">
      {radio ? (
        <span className="cover cover-missing">
          <Radio />
        </span>
      ) : (
        <Cover src={cover} />
      )}
    </div>
  );

  return (
    <div className={leaving ? 'saver saver-leaving' : 'saver'} role="dialog" aria-label="Screensaver">
      <VisualizerCanvas
        player={player}
        style={style}
        reactive={reactive}
        scrim={scrim}
      />
      <div className="saver-content">
        {shownLyrics ? (
          <div className="saver-main saver-main-lyrics">
            <div className="saver-side">
              {art}
              <p className="saver-caption">{caption}</p>
              <h1 className="saver-title">{title}</h1>
              {second && <p className="saver-line saver-line-clamp">{second}</p>}
            </div>
            <LyricsBlock lyrics={shownLyrics} scrim={prefs.visualizerLyricsScrim ? scrim : null} />
          </div>
        ) : (
          <div className="saver-main saver-main-large">
            {art}
            <div className="saver-info">
              <p className="saver-caption">{caption}</p>
              <h1 className="saver-title">{title}</h1>
              {second && <p className="saver-line">{second}</p>}
              {third && <p className="saver-line saver-line-dim">{third}</p>}
            </div>
          </div>
        )}
        {!radio && next && (
          <div className="saver-next glass">
            <p className="saver-caption">Up next</p>
            <p className="saver-next-title">{next.title}</p>
            <p className="saver-next-artist">{next.artist}</p>
          </div>
        )}
      </div>
      <p className="saver-hint">Touch anywhere to return</p>
    </div>
  );
}

interface LyricsBlockProps {
  lyrics: Lyrics;
  /** Where to publish the block's screen rectangle; null leaves the words on the visual. */
  scrim: { current: Rect | null } | null;
}

function LyricsBlock({ lyrics, scrim }: LyricsBlockProps) {
  const { player } = useServices();
  const blockRef = useRef<HTMLDivElement>(null);
  // Re-render only when the line being sung changes.
  const line = useStoreSelector(player, (s) => syncedLine(lyrics, s.currentTime * 1000));
  const view = windowAround(lyrics, line);

  useLayoutEffect(() => {
    const block = blockRef.current;
    if (!scrim || !block) return undefined;
    const measure = () => {
      const box = block.getBoundingClientRect();
      scrim.current = { x: box.left, y: box.top, w: box.width, h: box.height };
    };
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : undefined;
    observer?.observe(block);
    window.addEventListener('resize', measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', measure);
      scrim.current = null;
    };
  }, [scrim]);

  return (
    <div ref={blockRef} className={`saver-lyrics${view.current >= 0 ? ' saver-lyrics-synced' : ''}`}>
      {view.lines.map((entry, index) => (
        <p key={index} className={index === view.current ? 'saver-lyric saver-lyric-current' : 'saver-lyric'}>
          {entry.text || '\u00a0'}
        </p>
      ))}
    </div>
  );
}
