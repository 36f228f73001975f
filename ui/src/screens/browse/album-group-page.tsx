// The page of a group of albums (a genre, a year): caption, title, counts, a shuffle button and
// the group's albums in a grid virtualised by rows (a genre may hold a whole library).

import { Shuffle } from 'lucide-react';
import { useRef } from 'react';
import type { Album } from '../../engine/types';
import { BackButton } from './back-button';
import { useAlbumGridLayout } from './use-album-grid-layout';
import { VirtualAlbumGrid } from './virtual-album-grid';
import '../../components/album-grid/album-grid.css';
import './browse.css';

export interface AlbumGroupPageProps {
  caption: string;
  title: string;
  counts: string;
  shuffleLabel: string;
  shuffling: boolean;
  onShuffle(): void;
  albums: readonly Album[];
  loading: boolean;
  emptyMessage: string;
}

export function AlbumGroupPage(props: AlbumGroupPageProps) {
  const gridRef = useRef<HTMLDivElement>(null);
  const layout = useAlbumGridLayout(gridRef);
  return (
    <div className="browse-page detail-page">
      <BackButton />
      <header className="detail-header detail-header-plain">
        <div className="detail-info">
          <p className="detail-caption">{props.caption}</p>
          <h1 className="detail-title">{props.title}</h1>
          <p className="detail-line">{props.counts}</p>
          <div className="detail-actions">
            <button type="button" className="detail-action detail-action-primary" onClick={props.onShuffle}>
              <Shuffle aria-hidden="true" />
              {props.shuffling ? 'Shuffling…' : props.shuffleLabel}
            </button>
          </div>
        </div>
      </header>
      {props.albums.length === 0 && (
        <p className="album-grid-note">
          {props.loading ? (
            <>
              <span className="spinner" aria-hidden="true" /> Loading…
            </>
          ) : (
            props.emptyMessage
          )}
        </p>
      )}
      <VirtualAlbumGrid gridRef={gridRef} albums={props.albums} layout={layout} />
    </div>
  );
}
