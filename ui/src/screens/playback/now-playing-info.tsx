// The bar's left part: thumbnail and two lines about what plays. Tapping it stops the station
// or opens the current song's album.

import { Radio } from 'lucide-react';
import { useConnection, useNavigation, useServices } from '../../hooks/context';
import { Cover, coverUrl } from '../../components/cover';
import { useStoreSelector } from '../../hooks/store';

export function NowPlayingInfo() {
  const { player } = useServices();
  const connection = useConnection();
  const { openAlbum } = useNavigation();
  const current = useStoreSelector(player, (state) => state.current);
  const radio = useStoreSelector(player, (state) => state.radio);
  const isPlaying = useStoreSelector(player, (state) => state.isPlaying);
  const reconnecting = useStoreSelector(player, (state) => state.reconnecting);
  const unreachable = useStoreSelector(player, (state) => state.sourceUnreachable);

  let title = 'Nothing playing';
  let subtitle = 'Hit play to start the party';
  if (radio) {
    title = radio.name;
    subtitle = 'Internet Radio · tap to stop';
  } else if (current) {
    title = current.title;
    subtitle = current.artist;
  }

  const albumId = current?.albumId;
  const onTap = () => {
    if (radio) player.stopRadio();
    else if (current && albumId) {
      openAlbum({
        id: albumId,
        name: current.album,
        artist: current.artist,
        artistId: current.artistId,
        coverArt: current.coverArt,
        source: current.source,
      });
    }
  };

  return (
    <button
      type="button"
      className="np-info"
      title={radio ? 'Stop radio' : 'Open album'}
      disabled={!radio && !albumId}
      onClick={onTap}
    >
      <span className="np-thumb">
        {radio ? (
          <span className="cover cover-missing np-thumb-image" aria-hidden="true">
            <Radio />
          </span>
        ) : (
          <Cover
            className="np-thumb-image"
            src={current ? coverUrl(connection, current.coverArt, 120, current.source) : undefined}
          />
        )}
        {isPlaying && (radio || current) && (
          <span className="eq-bars np-eq" aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
        )}
      </span>
      <span className="np-lines">
        <span className="np-title">{title}</span>
        {unreachable ? (
          <span className="np-subtitle np-reconnecting" role="status">
            <span className="spinner np-spinner" aria-hidden="true" />
            Music source unreachable — retrying
          </span>
        ) : reconnecting ? (
          <span className="np-subtitle np-reconnecting" title="Network stalled. Reconnecting">
            <span className="spinner np-spinner" aria-hidden="true" />
            Reconnecting…
          </span>
        ) : (
          <span className="np-subtitle">{subtitle}</span>
        )}
      </span>
    </button>
  );
}
