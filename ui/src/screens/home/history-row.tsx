// One row of albums from the play history, under its heading.

import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { useNavigation } from '../../hooks/context';
import { AlbumGrid } from '../../components/album-grid/album-grid';
import type { Album } from '../../engine/types';
import { HISTORY_ROW_SHOWN } from './home-picks';

export interface HistoryRowProps {
  title: string;
  icon: LucideIcon;
  albums: Album[];
  /** Shown at the right of the heading. */
  action?: ReactNode;
}

export function HistoryRow({ title, icon: Icon, albums, action }: HistoryRowProps) {
  const { openAlbum } = useNavigation();
  return (
    <section className="home-row" aria-label={title}>
      <header className="home-row-head">
        <h2 className="home-row-title">
          <Icon aria-hidden="true" />
          {title}
        </h2>
        {action}
      </header>
      <AlbumGrid albums={albums.slice(0, HISTORY_ROW_SHOWN)} onOpen={openAlbum} />
    </section>
  );
}
