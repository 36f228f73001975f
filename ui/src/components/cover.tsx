// Cover images with an icon in their place while loading fails or there is no cover. A cover
// first drawn during a fast scroll asks for nothing until the scroll slows down or stops: until
// then it looks like a cover still loading.

import { Disc3, type LucideIcon } from 'lucide-react';
import { useState, useSyncExternalStore } from 'react';
import type { Connection } from '../hooks/context';
import type { SourceKind } from '../engine/types';
import { scrollSpeed } from './scroll-speed';

/** The sizes covers are asked for, so that the servers' caches of scaled covers and the web view's cache hit. */
export const COVER_STEPS = [128, 256, 512, 1024] as const;

/** The first step that covers `shownSize` CSS pixels on a screen of this pixel ratio (the largest beyond it). */
export function coverStep(shownSize: number, pixelRatio: number): number {
  const pixels = shownSize * (pixelRatio > 0 ? pixelRatio : 1);
  return COVER_STEPS.find((step) => step >= pixels) ?? COVER_STEPS[COVER_STEPS.length - 1];
}

/** The step asked for a cover shown `size` CSS pixels wide on this screen. */
export function shownCoverStep(size: number): number {
  return coverStep(size, globalThis.devicePixelRatio ?? 1);
}

/**
 * The cover address of a song, album or artist shown `size` CSS pixels wide: local items from
 * the local server; both sources scale the cover down to the step that covers it.
 */
export function coverUrl(
  connection: Connection,
  coverArt: string | undefined,
  size: number,
  source?: SourceKind,
): string | undefined {
  if (!coverArt) return undefined;
  const step = shownCoverStep(size);
  if (source === 'local' && connection.localClient) return connection.localClient.getCoverUrl(coverArt, step);
  return connection.client?.getCoverUrl(coverArt, step);
}

export interface CoverProps {
  src: string | undefined;
  className?: string;
  /** The icon shown without a cover (a disc unless given). */
  fallback?: LucideIcon;
  /** Load order among the page's images (the first screenful asks for "high"). */
  priority?: 'high' | 'low';
}

const listenToNothing = () => () => undefined;
const neverFast = () => false;

/**
 * Whether a cover may load: at once unless a fast scroll is on, else once it slows down or stops;
 * from then on for good, so a cover on screen stays when a fling starts. Only covers still
 * waiting listen to the scroll speed.
 */
function useMayLoad(): boolean {
  const [allowed, setAllowed] = useState(() => !scrollSpeed.isFast());
  const fast = useSyncExternalStore(allowed ? listenToNothing : scrollSpeed.subscribe, allowed ? neverFast : scrollSpeed.isFast);
  if (!allowed && !fast) setAllowed(true);
  return allowed || !fast;
}

export function Cover({ src, className, fallback: Fallback = Disc3, priority }: CoverProps) {
  const [failed, setFailed] = useState<string | undefined>(undefined);
  const mayLoad = useMayLoad();
  if (!src || failed === src) {
    return (
      <span className={`cover cover-missing ${className ?? ''}`} aria-hidden="true">
        <Fallback />
      </span>
    );
  }
  if (!mayLoad) return <span className={`cover cover-waiting ${className ?? ''}`} aria-hidden="true" />;
  return (
    <img
      className={`cover ${className ?? ''}`}
      src={src}
      alt=""
      loading="lazy"
      decoding="async"
      fetchPriority={priority}
      draggable={false}
      onError={() => setFailed(src)}
    />
  );
}
