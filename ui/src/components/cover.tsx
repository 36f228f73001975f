// Cover images with an icon in their place while loading fails or there is no cover.

import { Disc3, type LucideIcon } from 'lucide-react';
import { useState } from 'react';
import type { Connection } from '../hooks/context';
import type { SourceKind } from '../engine/types';

/** The cover address of a song, album or artist: local items from the local server. */
export function coverUrl(
  connection: Connection,
  coverArt: string | undefined,
  size: number,
  source?: SourceKind,
): string | undefined {
  if (!coverArt) return undefined;
  if (source === 'local' && connection.localClient) return connection.localClient.getCoverUrl(coverArt);
  return connection.client?.getCoverUrl(coverArt, size);
}

export interface CoverProps {
  src: string | undefined;
  className?: string;
  /** The icon shown without a cover (a disc unless given). */
  fallback?: LucideIcon;
  /** Load order among the page's images (the first screenful asks for "high"). */
  priority?: 'high' | 'low';
}

export function Cover({ src, className, fallback: Fallback = Disc3, priority }: CoverProps) {
  const [failed, setFailed] = useState<string | undefined>(undefined);
  if (!src || failed === src) {
    return (
      <span className={`cover cover-missing ${className ?? ''}`} aria-hidden="true">
        <Fallback />
      </span>
    );
  }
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
