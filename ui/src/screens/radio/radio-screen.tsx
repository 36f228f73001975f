// The "Radio" tab: favourite stations, the station directory search, the operator's own stations
// and the preset genres, or one genre's stations. Text entry goes through display-only fields fed
// by the on-screen keyboard and by physical keys.

import { useEffect, useRef, useState } from 'react';
import { useNavigation, useServices } from '../../app/context';
import { OnScreenKeyboard } from '../../components/keyboard/on-screen-keyboard';
import { usePage } from '../../components/page/page-context';
import { isStationAddress, searchDirectoryEntries } from '../../engine/radio';
import { FavoritesSection } from './favorites-section';
import { GenrePage } from './genre-page';
import { GenresSection } from './genres-section';
import { MyStationsSection, type StationForm } from './my-stations-section';
import { RadioHeader } from './radio-header';
import { typeInto, type RadioField } from './radio-text';
import { SearchSection, type DirectorySearchState } from './search-section';
import { useStationLists } from './use-station-lists';
import { useStationPlayer } from './use-station-player';
import './radio.css';

const CLOSED_FORM: StationForm = { open: false, name: '', address: '' };
const NO_SEARCH: DirectorySearchState = { results: null, searched: '', searching: false, failed: false };

/** Key targets that edit text themselves. */
function isTextEntry(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    (target instanceof HTMLElement && target.isContentEditable)
  );
}

export function RadioScreen() {
  const { radio, player } = useServices();
  const { view } = useNavigation();
  const { scroller } = usePage();
  const stationPlayer = useStationPlayer();
  const { favorites, custom } = useStationLists();
  const [genre, setGenre] = useState<string | null>(null);
  const [form, setForm] = useState<StationForm>(CLOSED_FORM);
  const [searchText, setSearchText] = useState('');
  const [search, setSearch] = useState<DirectorySearchState>(NO_SEARCH);
  const [active, setActive] = useState<RadioField | null>(null);
  const [keyboardKey, setKeyboardKey] = useState(0);
  const searchRun = useRef(0);

  const canSave = isStationAddress(form.address.trim());

  const activate = (field: RadioField) => {
    setActive(field);
    setKeyboardKey((key) => key + 1);
  };

  const runSearch = (text: string) => {
    const query = text.trim();
    if (!query) return;
    const run = ++searchRun.current;
    setSearch((state) => ({ ...state, searching: true, failed: false }));
    searchDirectoryEntries(query, 12).then(
      (results) => {
        if (run === searchRun.current) setSearch({ results, searched: query, searching: false, failed: false });
      },
      () => {
        if (run === searchRun.current) setSearch({ results: [], searched: query, searching: false, failed: true });
      },
    );
  };

  const clearSearch = () => {
    searchRun.current++;
    setSearchText('');
    setSearch(NO_SEARCH);
  };

  const save = () => {
    if (!canSave) return;
    const station = radio.addCustom(form.name, form.address);
    setForm(CLOSED_FORM);
    setActive(null);
    player.playRadio(station);
  };

  const toggleForm = () => {
    if (form.open && (active === 'name' || active === 'address')) setActive(null);
    setForm(form.open ? CLOSED_FORM : { ...CLOSED_FORM, open: true });
  };

  const showPage = (next: string | null) => {
    setGenre(next);
    setActive(null);
    scroller?.scrollTo({ top: 0 });
  };

  const searchAll = (name: string) => {
    showPage(null);
    setSearchText(name);
    setSearch(NO_SEARCH);
    runSearch(name);
  };

  const edit = (change: (value: string, field: RadioField) => string) => {
    if (active === 'search') setSearchText((value) => change(value, 'search'));
    else if (active === 'name') setForm((state) => ({ ...state, name: change(state.name, 'name') }));
    else if (active === 'address') setForm((state) => ({ ...state, address: change(state.address, 'address') }));
  };
  const type = (text: string) => edit((value, field) => typeInto(field, value, text));
  const erase = () => edit((value) => value.slice(0, -1));
  const enter = () => {
    if (active === 'search') runSearch(searchText);
    else if (active === 'address') save();
  };

  // Physical keys (and pastes) go to the active field while this screen is shown.
  const handlers = useRef({ type, erase, enter });
  handlers.current = { type, erase, enter };
  const listening = view === 'radio' && active !== null;
  useEffect(() => {
    if (!listening) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (isTextEntry(event.target) || event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return;
      if (event.key === 'Backspace') handlers.current.erase();
      else if (event.key === 'Enter') handlers.current.enter();
      else if ([...event.key].length === 1) handlers.current.type(event.key);
      else return;
      event.preventDefault();
    };
    const onPaste = (event: ClipboardEvent) => {
      if (isTextEntry(event.target)) return;
      const text = event.clipboardData?.getData('text') ?? '';
      if (!text) return;
      event.preventDefault();
      handlers.current.type(text);
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('paste', onPaste);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('paste', onPaste);
    };
  }, [listening]);

  const keyboard = (
    <div className="radio-keyboard">
      <OnScreenKeyboard key={keyboardKey} onKey={type} onBackspace={erase} onEnter={enter} />
    </div>
  );

  return (
    <div className="radio">
      <RadioHeader station={stationPlayer.station} error={stationPlayer.error} reconnecting={stationPlayer.reconnecting} />
      {genre !== null ? (
        <GenrePage
          genre={genre}
          onBack={() => showPage(null)}
          onSearchAll={() => searchAll(genre)}
          favorites={favorites}
          player={stationPlayer}
          typing={active !== null}
        />
      ) : (
        <>
          <FavoritesSection favorites={favorites} player={stationPlayer} />
          <SearchSection
            text={searchText}
            search={search}
            active={active === 'search'}
            onActivate={() => activate('search')}
            onClear={clearSearch}
            onSearch={() => runSearch(searchText)}
            keyboard={keyboard}
            favorites={favorites}
            player={stationPlayer}
          />
          <MyStationsSection
            form={form}
            onToggleForm={toggleForm}
            active={active}
            onActivate={activate}
            canSave={canSave}
            onSave={save}
            keyboard={keyboard}
            custom={custom}
            favorites={favorites}
            player={stationPlayer}
          />
          <GenresSection onOpen={(name) => showPage(name)} />
        </>
      )}
    </div>
  );
}
