// The "Radio" tab: favourite stations, the station directory search, the operator's own stations
// and the preset genres, or one genre's stations. Text entry goes through display-only fields fed
// by the on-screen keyboard and by physical keys; the state and actions live in useRadioForm.

import { OnScreenKeyboard } from '../../components/keyboard/on-screen-keyboard';
import { FavoritesSection } from './favorites-section';
import { GenrePage } from './genre-page';
import { GenresSection } from './genres-section';
import { MyStationsSection } from './my-stations-section';
import { RadioHeader } from './radio-header';
import { SearchSection } from './search-section';
import { useRadioForm } from './use-radio-form';
import { useStationLists } from './use-station-lists';
import { useStationPlayer } from './use-station-player';
import './radio.css';

export function RadioScreen() {
  const stationPlayer = useStationPlayer();
  const { favorites, custom } = useStationLists();
  const radio = useRadioForm();
  const { genre, form, active, search, searchText } = radio;

  const keyboard = (
    <div className="radio-keyboard">
      <OnScreenKeyboard key={radio.keyboardKey} {...radio.keyboardKeys} />
    </div>
  );

  return (
    <div className="radio">
      <RadioHeader station={stationPlayer.station} error={stationPlayer.error} reconnecting={stationPlayer.reconnecting} />
      {genre !== null ? (
        <GenrePage
          genre={genre}
          onBack={() => radio.showPage(null)}
          onSearchAll={() => radio.searchAll(genre)}
          favorites={favorites}
          player={stationPlayer}
        />
      ) : (
        <>
          <FavoritesSection favorites={favorites} player={stationPlayer} />
          <SearchSection
            text={searchText}
            search={search}
            active={active === 'search'}
            onActivate={() => radio.activate('search')}
            onClear={radio.clearSearch}
            onSearch={() => radio.runSearch(searchText)}
            keyboard={keyboard}
            favorites={favorites}
            player={stationPlayer}
          />
          <MyStationsSection
            form={form}
            onToggleForm={radio.toggleForm}
            active={active}
            onActivate={radio.activate}
            canSave={radio.canSave}
            onSave={radio.save}
            keyboard={keyboard}
            custom={custom}
            favorites={favorites}
            player={stationPlayer}
          />
          <GenresSection onOpen={(name) => radio.showPage(name)} />
        </>
      )}
    </div>
  );
}
