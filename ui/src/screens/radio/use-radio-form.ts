// The radio screen's state and actions: the station directory search, the own-station form,
// the genre page shown, and which of the three text fields the keyboards edit.

import { useRef, useState } from 'react';
import { useNavigation, useServices } from '../../hooks/context';
import { typedKey } from '../../components/keyboard/form-keys';
import { appendText, dropLastCharacter } from '../../components/keyboard/text-buffer';
import { useKeyOwner } from '../../components/keys/use-key-owner';
import { usePage } from '../../components/page/page-context';
import { isStationAddress, searchDirectoryEntries } from '../../engine/radio';
import type { StationForm } from './my-stations-section';
import { FIELD_MAX, type RadioField } from './radio-text';
import type { DirectorySearchState } from './search-section';

const CLOSED_FORM: StationForm = { open: false, name: '', address: '' };
const NO_SEARCH: DirectorySearchState = { results: null, searched: '', searching: false, failed: false };

export function useRadioForm() {
  const { radio, player } = useServices();
  const { view } = useNavigation();
  const { scroller } = usePage();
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
  const type = (text: string) => edit((value, field) => appendText(value, text, FIELD_MAX[field]));
  const erase = () => edit(dropLastCharacter);
  const enter = () => {
    if (active === 'search') runSearch(searchText);
    else if (active === 'address') save();
  };

  // Physical keys (and pastes) go to the active field while this screen is shown and nothing is
  // open over it.
  useKeyOwner(
    {
      onKey: (event) => {
        const key = typedKey(event);
        if (key?.kind === 'text') type(key.text);
        else if (key?.kind === 'backspace') erase();
        else if (key?.kind === 'enter') enter();
        else return;
        event.preventDefault();
      },
      onPaste: (event) => {
        const text = event.clipboardData?.getData('text') ?? '';
        if (!text) return;
        event.preventDefault();
        type(text);
      },
    },
    { enabled: view === 'radio' && active !== null },
  );

  return {
    genre,
    showPage,
    searchAll,
    form,
    toggleForm,
    canSave,
    save,
    searchText,
    search,
    runSearch,
    clearSearch,
    active,
    activate,
    keyboardKey,
    keyboardKeys: { onKey: type, onBackspace: erase, onEnter: enter },
  };
}
