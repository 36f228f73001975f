// The lyrics of the current song over the page area. Timed lyrics light up the line being sung
// and keep it in the middle of the view.

import { MicVocal } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useConnection, useOverlays, useServices } from '../../hooks/context';
import { Cover, coverUrl } from '../../components/cover';
import { useStoreSelector } from '../../hooks/store';
import type { Lyrics, Song } from '../../engine/types';
import { currentLyricIndex } from './lyrics-line';
import './playback.css';

export function LyricsView() {
  const { player } = useServices();
  const { lyrics, lyricsLoading, lyricsOpen } = useOverlays();
  const current = useStoreSelector(player, (state) => state.current);
  if (!lyricsOpen) return null;

  return (
    <section className="ly-view" aria-label="Lyrics">
      <header className="ly-header">
        <MicVocal className="ly-icon" aria-hidden="true" />
        <div className="ly-heading">
          <h2 className="ly-title">{current?.title ?? 'Lyrics'}</h2>
          {current && <p className="ly-artist">{current.artist}</p>}
        </div>
      </header>
      <LyricsBody song={current} lyrics={lyrics} loading={lyricsLoading} />
    </section>
  );
}

function LyricsBody({ song, lyrics, loading }: { song: Song | null; lyrics: Lyrics | null; loading: boolean }) {
  const connection = useConnection();
  if (loading) {
    return (
      <div className="ly-centre">
        <span className="spinner" aria-label="Loading lyrics" />
      </div>
    );
  }
  if (!song) return <p className="ly-centre ly-message">Nothing playing.</p>;
  if (lyrics && lyrics.lines.length > 0) {
    return lyrics.synced ? <SyncedLines lines={lyrics.lines} /> : <PlainLines lines={lyrics.lines} />;
  }
  return (
    <div className="ly-centre ly-missing">
      <Cover className="ly-cover" src={coverUrl(connection, song.coverArt, 800, song.source)} />
      <p className="ly-message">No lyrics available for this song.</p>
    </div>
  );
}

/** An empty line keeps its place as a blank line. */
function lineText(text: string): string {
  return text === '' ? '\u00a0' : text;
}

function PlainLines({ lines }: { lines: Lyrics['lines'] }) {
  return (
    <div className="ly-scroll">
      <div className="ly-column">
        {lines.map((line, index) => (
          <p key={index} className="ly-line ly-line-plain">
            {lineText(line.text)}
          </p>
        ))}
      </div>
    </div>
  );
}

function SyncedLines({ lines }: { lines: Lyrics['lines'] }) {
  const { player } = useServices();
  const active = useStoreSelector(player, (state) => currentLyricIndex(lines, state.currentTime * 1000));
  const scrollRef = useRef<HTMLDivElement>(null);
  const lineRefs = useRef<(HTMLParagraphElement | null)[]>([]);

  useEffect(() => {
    const scroller = scrollRef.current;
    const line = active >= 0 ? lineRefs.current[active] : null;
    if (!scroller || !line) return;
    const top = line.offsetTop - scroller.clientHeight / 2 + line.offsetHeight / 2;
    scroller.scrollTo({ top: Math.max(0, top), behavior: 'smooth' });
  }, [active]);

  return (
    <div className="ly-scroll" ref={scrollRef}>
      <div className="ly-column">
        {lines.map((line, index) => (
          <p
            key={index}
            ref={(element) => {
              lineRefs.current[index] = element;
            }}
            className={`ly-line ${index === active ? 'ly-line-current' : 'ly-line-dim'}`}
            aria-current={index === active ? 'true' : undefined}
          >
            {lineText(line.text)}
          </p>
        ))}
      </div>
    </div>
  );
}
