// The page of a group of albums (a genre, a year): caption, title, counts, a shuffle button and
// the group's albums.

import { Shuffle } from 'lucide-react';
import { AlbumGrid } from '../../components/album-grid/album-grid';
import type { Album } from '../../engine/types';
import { BackButton } from './back-button';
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
      <AlbumGrid albums={props.albums} loading={props.loading} emptyMessage={props.emptyMessage} />
    </div>
  );
}
