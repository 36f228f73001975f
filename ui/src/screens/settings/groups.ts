// What the settings panel lists: its groups with their wording, the feature switches and the
// browse tab rows.

import type { Preferences, TabId } from '../../engine/types';

export type GroupId = 'visualizer' | 'layout' | 'playback' | 'features' | 'appearance' | 'credits' | 'system';

export interface Group {
  id: GroupId;
  title: string;
  subtitle: string;
  heading: string;
}

export const GROUPS: readonly Group[] = [
  {
    id: 'visualizer',
    title: 'Visualizer',
    subtitle: 'Screensaver, idle timer, style, lyrics',
    heading: 'What the kiosk shows when nobody touches it',
  },
  {
    id: 'layout',
    title: 'Layout and tabs',
    subtitle: 'Which tabs show, their order, cover size',
    heading: 'How the browse screens are arranged',
  },
  {
    id: 'playback',
    title: 'Playback',
    subtitle: 'Crossfade between songs, even loudness',
    heading: 'How songs hand off to each other',
  },
  {
    id: 'features',
    title: 'Features',
    subtitle: 'Guest queue, radio, kiosk behaviour',
    heading: 'Turn whole features on and off',
  },
  {
    id: 'appearance',
    title: 'Appearance',
    subtitle: 'Accent colour, Rainbow mode, Auto DJ colour',
    heading: 'The colours the app runs in',
  },
  {
    id: 'credits',
    title: 'Credits',
    subtitle: 'Coin-op credits, Free Play, pulse key',
    heading: 'Coin and bill handling',
  },
  {
    id: 'system',
    title: 'System',
    subtitle: 'Album art cache, Home stats, updates',
    heading: 'Maintenance and this install',
  },
];

/** Which optional System cards this install shows. */
export interface SystemCards {
  artCache: boolean;
  updates: boolean;
  operatorPin: boolean;
}

const FIXED_COUNTS: Record<Exclude<GroupId, 'system'>, number> = {
  visualizer: 6,
  layout: 11,
  playback: 4,
  features: 16,
  appearance: 4,
  credits: 6,
};

export function settingsCount(id: GroupId, system: SystemCards): number {
  if (id !== 'system') return FIXED_COUNTS[id];
  return 2 + (system.artCache ? 1 : 0) + (system.updates ? 1 : 0) + (system.operatorPin ? 1 : 0);
}

export function countLabel(count: number): string {
  return `${count} ${count === 1 ? 'setting' : 'settings'}`;
}

/** The groups in display order; Credits only while the credit system is on. */
export function visibleGroups(prefs: Preferences): Group[] {
  return GROUPS.filter((group) => group.id !== 'credits' || prefs.creditSystem === true);
}

export interface FeatureSwitch {
  key: keyof Preferences;
  label: string;
  hint: string;
}

export const FEATURE_SWITCHES: readonly FeatureSwitch[] = [
  {
    key: 'phoneQueue',
    label: 'Phone guest queue',
    hint: 'Guests scan a QR code to add songs from their phone',
  },
  {
    key: 'letterJump',
    label: 'Jump by letter',
    hint: 'Letter rail + popup position on long lists (Albums, Artists…)',
  },
  {
    key: 'sourceBadges',
    label: 'Local source badges',
    hint: '"Local" pill on album covers + detail in mixed libraries',
  },
  {
    key: 'artistBios',
    label: 'Artist biographies',
    hint: 'Look up and show an artist bio on the artist page',
  },
  {
    key: 'radio',
    label: 'Internet Radio tab',
    hint: 'Curated live radio stations. Streams through the player, playlist stays parked',
  },
  {
    key: 'creditSystem',
    label: 'Credit system (coin-op)',
    hint: 'Insert-coin credits for paid song selection; Free Play option',
  },
  {
    key: 'startFullscreen',
    label: 'Start in fullscreen',
    hint: 'Kiosk mode. Opens the app full screen on launch',
  },
  {
    key: 'touchKeyboard',
    label: 'On-screen touch keyboard',
    hint: 'Tap keyboard for touchscreens. Turn off for mouse and keyboard setups',
  },
  {
    key: 'optionsButton',
    label: 'Options button inside the app',
    hint: 'Gear in the top bar so settings can be reached without signing out. Off keeps the kiosk on the music',
  },
];

export const TAB_HINTS: Readonly<Record<TabId, string>> = {
  home: 'Landing screen with the featured album',
  newest: 'Recently added albums',
  albums: 'Browse the full album list',
  artists: 'Browse by artist',
  genres: 'Browse by genre',
  years: 'Browse albums by release year',
  shuffle: 'Shuffle through everything',
  favorites: 'Tag songs. The kiosk keeps playing your picks',
  playlists: 'Save and reload playlists from the playlist panel',
};

export const HOME_LOCKED_HINT = 'Keep at least one tab. Turn another back on first';

export type SetPreference = <K extends keyof Preferences>(key: K, value: Preferences[K]) => void;

/** What every group screen receives: the live preferences and the writer. */
export interface GroupProps {
  prefs: Preferences;
  set: SetPreference;
}
