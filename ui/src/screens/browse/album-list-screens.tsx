// The "Newest" and "Random" tabs: 100 albums of one list type, fetched afresh each time the tab
// becomes current. The Random tab also returns to the top, so every visit starts a new set.

import { useEffect, useRef } from 'react';
import { useConnection, useNavigation } from '../../hooks/context';
import type { ViewId } from '../../navigation/model';
import { AlbumGrid } from '../../components/album-grid/album-grid';
import { usePage } from '../../components/page/page-context';
import type { Album } from '../../engine/types';
import { useLoad } from './use-load';

const NO_ALBUMS: readonly Album[] = [];

function useVisits(view: ViewId): number {
  const { view: current } = useNavigation();
  const visits = useRef(0);
  const wasCurrent = useRef(false);
  if (current === view && !wasCurrent.current) visits.current++;
  wasCurrent.current = current === view;
  return visits.current;
}

function AlbumListTab({ view, type, title }: { view: ViewId; type: string; title?: string }) {
  const { client } = useConnection();
  const { libraryRefresh } = useNavigation();
  const visit = useVisits(view);
  const loaded = useLoad(client ? () => client.getAlbumList(type, 100) : null, [client, libraryRefresh, visit]);
  return (
    <div className="browse-page">
      <AlbumGrid albums={loaded.data ?? NO_ALBUMS} title={title} loading={loaded.loading} emptyMessage="Nothing here yet." />
    </div>
  );
}

export function NewestScreen() {
  return <AlbumListTab view="newest" type="newest" title="Newest Albums" />;
}

export function RandomScreen() {
  const { view } = useNavigation();
  const { scroller } = usePage();
  useEffect(() => {
    if (view === 'shuffle' && scroller) scroller.scrollTop = 0;
  }, [view, scroller]);
  return <AlbumListTab view="shuffle" type="random" />;
}
