// The header: logo and version (to Home), the tab strip, the Search button and the Options gear.
// The strip scrolls sideways when the window is too narrow for every tab, with its hidden edge
// faded as a cue.

import {
  CalendarDays,
  Clock3,
  Disc3,
  House,
  ListMusic,
  MicVocal,
  Radio,
  Search,
  Settings,
  Shuffle,
  Tags,
  WandSparkles,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useRef } from 'react';
import logoUrl from '../../assets/logo.svg';
import { useOverflowCue } from '../../components/page/use-overflow-cue';
import { useNavigation, useOverlays, useServices } from '../../hooks/context';
import { usePreferences } from '../../hooks/use-preferences';
import { useAppVersion } from '../../app/version';
import type { TabId } from '../../engine/types';
import { TAB_LABELS, navTabStyle, stripTabs } from '../../navigation/model';
import './nav-tabs.css';

const TAB_ICONS: Record<TabId | 'radio', LucideIcon> = {
  home: House,
  newest: Clock3,
  artists: MicVocal,
  albums: Disc3,
  genres: Tags,
  years: CalendarDays,
  shuffle: Shuffle,
  favorites: WandSparkles,
  playlists: ListMusic,
  radio: Radio,
};

export function Header() {
  const services = useServices();
  const prefs = usePreferences();
  const version = useAppVersion(services.bridge);
  const { view, navigate } = useNavigation();
  const { setSettingsOpen } = useOverlays();
  const tabs = stripTabs(prefs);
  const strip = useRef<HTMLElement>(null);
  useOverflowCue(strip, tabs.join());

  // The current tab is scrolled into the strip when the strip is too narrow for every tab.
  useEffect(() => {
    strip.current?.querySelector('[aria-current="page"]')?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [view]);

  return (
    <header className="frame-header">
      <button type="button" className="frame-logo" aria-label={`JiveLantern ${version}, Home`} onClick={() => navigate('home')}>
        <img src={logoUrl} alt="" width={32} height={32} draggable={false} />
        <span className="frame-logo-text">
          <span className="frame-logo-name">JiveLantern</span>
          <span className="frame-logo-version">{version}</span>
        </span>
      </button>
      <nav ref={strip} className={`nav-tabs nav-tabs-${navTabStyle(prefs.navTabStyle)}`} aria-label="Library">
        {tabs.map((id) => {
          const Icon = TAB_ICONS[id];
          const active = view === id;
          return (
            <button
              key={id}
              type="button"
              className={active ? 'nav-tab is-active' : 'nav-tab'}
              aria-current={active ? 'page' : undefined}
              aria-label={TAB_LABELS[id]}
              onClick={() => navigate(id)}
            >
              <Icon aria-hidden="true" />
              <span className="nav-tab-label">{TAB_LABELS[id]}</span>
            </button>
          );
        })}
      </nav>
      <button
        type="button"
        className={view === 'search' ? 'frame-search is-active' : 'frame-search'}
        aria-label="Search"
        onClick={() => navigate('search')}
      >
        <Search aria-hidden="true" />
        <span className="frame-search-label">Search</span>
      </button>
      {prefs.optionsButton === true && (
        <button type="button" className="frame-options" aria-label="Options" title="Options" onClick={() => setSettingsOpen(true)}>
          <Settings aria-hidden="true" />
        </button>
      )}
    </header>
  );
}
