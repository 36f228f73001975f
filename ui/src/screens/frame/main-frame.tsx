// The main frame: header, playlist panel and page area, with the floating layers above them in
// a fixed order, and the behaviours that run while it is shown (idle watch, fullscreen).

import { useEffect, useState } from 'react';
import { useOverlays, useServices } from '../../hooks/context';
import { usePreferences } from '../../hooks/use-preferences';
import { ErrorBoundary } from '../../components/error-boundary';
import { loadOnUse } from '../../components/load-on-use';
import { NowPlayingBar } from '../playback/now-playing-bar';
import { PlaylistPanel } from '../playback/playlist-panel';
import { CoinNotice, CreditBadge } from './credit-badge';
import { Header } from './header';
import { idleThresholdMs, startIdleWatch } from './idle';
import { setFullscreen } from '../../app/kiosk-input';
import type { NavigationState } from '../../navigation/model';
import { Pages } from './pages';
import { UpdateNotice } from './update-notice';
import type { UpdateState } from './update-status';
import { WarmupCard } from './warmup-card';
import './frame.css';

const LyricsView = loadOnUse(() => import('../playback/lyrics-view').then((module) => module.LyricsView));
const PhoneQueuePanel = loadOnUse(() => import('../playback/phone-queue-panel').then((module) => module.PhoneQueuePanel));
const Screensaver = loadOnUse(() => import('../screensaver/screensaver').then((module) => module.Screensaver));
const SettingsPanel = loadOnUse(() => import('../settings/settings-panel').then((module) => module.SettingsPanel));

export interface MainFrameProps {
  navigation: NavigationState;
  update: UpdateState;
}

export function MainFrame({ navigation, update }: MainFrameProps) {
  const services = useServices();
  const prefs = usePreferences();
  const overlays = useOverlays();
  const [screensaver, setScreensaver] = useState(false);

  const startFullscreen = prefs.startFullscreen === true;
  useEffect(() => setFullscreen(services.bridge, startFullscreen), [services.bridge, startFullscreen]);

  // The watch starts again after each dismissal and whenever its settings change.
  const { visualizer, visualizerIdleSec } = prefs;
  useEffect(() => {
    if (screensaver || visualizer !== true) return undefined;
    return startIdleWatch({
      target: window,
      clock: services.clock,
      thresholdMs: idleThresholdMs({ visualizerIdleSec }, services.storage),
      onIdle: () => setScreensaver(true),
    });
  }, [screensaver, services, visualizer, visualizerIdleSec]);

  // Layers, bottom to top: pages, phone-queue panel, update notice, lyrics view, now-playing
  // bar, credit badge, screensaver, warm-up card, coin notice, settings panel. Each surface
  // carries its z-index (10 … 90 in that order); the two page-area covers sit in the page area.
  return (
    <div className="frame">
      <Header />
      <div className="frame-body">
        <aside className="frame-playlist">
          <ErrorBoundary name="the playlist panel">
            <PlaylistPanel />
          </ErrorBoundary>
        </aside>
        <main className="frame-pages">
          <Pages navigation={navigation} />
          <ErrorBoundary name="the page overlays">
            {overlays.phoneQueueOpen && <PhoneQueuePanel />}
            {overlays.lyricsOpen && <LyricsView />}
          </ErrorBoundary>
        </main>
      </div>
      <UpdateNotice update={update} />
      <ErrorBoundary name="the now-playing bar">
        <NowPlayingBar />
      </ErrorBoundary>
      {prefs.creditSystem === true && <CreditBadge />}
      {screensaver && (
        <ErrorBoundary name="the screensaver">
          <Screensaver onDismiss={() => setScreensaver(false)} />
        </ErrorBoundary>
      )}
      <WarmupCard />
      <CoinNotice />
      {overlays.settingsOpen && (
        <ErrorBoundary name="the settings panel">
          <SettingsPanel onClose={() => overlays.setSettingsOpen(false)} />
        </ErrorBoundary>
      )}
    </div>
  );
}
