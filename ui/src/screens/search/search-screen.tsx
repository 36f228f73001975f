// The Search screen: a query typed on the on-screen keyboard or a physical one, searched over the
// merged library and the local library as the user types. Entering the Search tab starts afresh;
// coming back from a detail opened here keeps the results and the scroll position.

import { Search } from 'lucide-react';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useConnection, useNavigation, useServices } from '../../hooks/context';
import { Caret } from '../../components/keyboard/caret';
import { typedKey } from '../../components/keyboard/form-keys';
import { OnScreenKeyboard } from '../../components/keyboard/on-screen-keyboard';
import { appendText, dropLastCharacter } from '../../components/keyboard/text-buffer';
import { useKeyOwner } from '../../components/keys/use-key-owner';
import { usePage } from '../../components/page/page-context';
import { SelectionBar } from '../../components/selection/selection-bar';
import { useSongSelection } from '../../components/selection/use-song-selection';
import { SearchResults } from './search-results';
import { EMPTY_SEARCH, SearchRunner, type SearchView } from './search-runner';
import './search.css';

export function SearchScreen() {
  const { clock } = useServices();
  const connection = useConnection();
  const { view: currentView, searchReset, openArtist } = useNavigation();
  const current = currentView === 'search';
  const [query, setQueryState] = useState('');
  const [results, setResults] = useState<SearchView>(EMPTY_SEARCH);
  const [keyboardKey, setKeyboardKey] = useState(0);
  const [runner] = useState(() => new SearchRunner(clock, setResults));
  useEffect(() => () => runner.dispose(), [runner]);

  // Key presses can arrive faster than renders: edits read the latest query from here.
  const latestQuery = useRef('');
  const sources = useRef({ client: connection.client, local: connection.localClient });
  sources.current = { client: connection.client, local: connection.localClient };
  const changeQuery = (edit: (query: string) => string) => {
    const next = edit(latestQuery.current);
    if (next === latestQuery.current) return;
    latestQuery.current = next;
    setQueryState(next);
    // A selection belongs to the results it was made in.
    clearSelection.current();
    runner.setQuery(next, sources.current);
  };

  const songs = useMemo(() => [...results.serverSongs, ...results.localSongs], [results]);
  const selection = useSongSelection(songs);
  const clearSelection = useRef(selection.clear);
  clearSelection.current = selection.clear;

  useEffect(() => {
    runner.reset();
    latestQuery.current = '';
    setQueryState('');
    clearSelection.current();
    setKeyboardKey((key) => key + 1);
  }, [searchReset, runner]);

  // Physical keys edit the query while this screen is current (and nothing is open over it).
  useKeyOwner(
    {
      onKey: (event) => {
        const key = typedKey(event);
        if (key?.kind === 'text') changeQuery((text) => appendText(text, key.text));
        else if (key?.kind === 'backspace') changeQuery(dropLastCharacter);
        else if (key?.kind !== 'enter') return;
        event.preventDefault();
      },
    },
    { enabled: current },
  );

  // Scroll memory: remembered while current, restored when the screen is current again.
  const { scroller } = usePage();
  const savedTop = useRef(0);
  useLayoutEffect(() => {
    if (!scroller || !current) return undefined;
    if (savedTop.current > 0) scroller.scrollTop = savedTop.current;
    const remember = () => {
      savedTop.current = scroller.scrollTop;
    };
    scroller.addEventListener('scroll', remember, { passive: true });
    return () => scroller.removeEventListener('scroll', remember);
  }, [scroller, current]);

  return (
    <div className="search">
      <div className="search-column">
        <h1 className="search-heading">Search</h1>
        <div className="search-box glass">
          <Search className="search-box-icon" aria-hidden="true" />
          <div className="search-query" role="searchbox" aria-label="Search" aria-readonly="true">
            {query === '' ? (
              <>
                <Caret />
                <span className="search-placeholder">Search songs, albums and artists…</span>
              </>
            ) : (
              <>
                {query}
                <Caret />
              </>
            )}
          </div>
          {query !== '' && (
            <button type="button" className="search-clear" onClick={() => changeQuery(() => '')}>
              Clear
            </button>
          )}
        </div>
        <OnScreenKeyboard
          key={keyboardKey}
          onKey={(char) => changeQuery((text) => appendText(text, char))}
          onBackspace={() => changeQuery(dropLastCharacter)}
          onEnter={() => {}}
        />
        <p className="search-hint">A physical keyboard works here too. Just start typing.</p>
      </div>
      <SearchResults view={results} query={query.trim()} selection={selection} onOpenArtist={openArtist} />
      <SelectionBar selection={selection} />
    </div>
  );
}
