// The root of the kiosk interface: picks the top-level screen (agreement, setup, first scan or
// the main frame) and provides the engine, the connection, navigation and the overlays to all.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { acceptAgreement, isAgreementAccepted } from './app/agreement';
import {
  ConnectionContext,
  NavigationContext,
  OverlaysContext,
  ServicesContext,
  type FrameOverlays,
} from './hooks/context';
import { reportReady } from './app/ready-line';
import type { Services } from './app/services';
import { useCurrentLyrics } from './app/use-lyrics';
import { useKioskInput } from './app/use-kiosk-input';
import { useNavigationState } from './app/use-navigation-state';
import { usePreferencesOf } from './hooks/use-preferences';
import { useSession } from './app/use-session';
import { startGuestLink, type QueueInfo } from './engine/guest-link';
import { closingRules, guestRules } from './engine/guest-rules';
import { useGuestLink } from './app/use-guest-link';
import { useGuestRules } from './app/use-guest-rules';
import { MainFrame } from './screens/frame/main-frame';
import { useUpdateStatus } from './screens/frame/update-status';
import { AgreementScreen } from './screens/agreement/agreement-screen';
import { ClosedOverlay } from './screens/closing/closed-overlay';
import { PinPrompt } from './screens/pin/pin-prompt';
import { RecoveryNotice } from './screens/recovery/recovery-notice';
import { FirstScanScreen } from './screens/setup/first-scan-screen';
import { SetupScreen } from './screens/setup/setup-screen';
import { useTheme } from './theme/use-theme';

export function App({ services }: { services: Services }) {
  const prefs = usePreferencesOf(services.prefs);
  useTheme(prefs, services.bridge);
  useGuestRules(prefs, services.bridge);
  useKioskInput(services);
  useEffect(() => {
    void reportReady(services);
  }, [services]);

  const [accepted, setAccepted] = useState(() => isAgreementAccepted(services.storage));
  const onAccept = useCallback(() => {
    acceptAgreement(services.storage);
    setAccepted(true);
  }, [services]);

  const session = useSession(services);
  const { connection } = session;
  const [lyricsOpen, setLyricsOpen] = useState(false);
  const [phoneQueueOpen, setPhoneQueueOpen] = useState(false);
  const [settingsOpen, showSettings] = useState(false);
  const setSettingsOpen = useCallback(
    (open: boolean) => (open ? void services.operatorGate.request(() => showSettings(true)) : showSettings(false)),
    [services],
  );
  const [queueInfo, setQueueInfo] = useState<QueueInfo | null>(null);
  const [artCacheCleared, setArtCacheCleared] = useState(0);
  const closeLyrics = useCallback(() => setLyricsOpen(false), []);
  const notifyArtCacheCleared = useCallback(() => setArtCacheCleared((count) => count + 1), []);
  const nav = useNavigationState(prefs, services.clock, session.libraryRefresh, closeLyrics);
  const lyrics = useCurrentLyrics(services.player, connection);
  const update = useUpdateStatus(services.bridge);

  useGuestLink({
    client: connection.client,
    localClient: connection.localClient,
    prefs: services.prefs,
    start: () =>
      startGuestLink({
        client: services.guestQueue,
        player: services.player,
        favorites: services.favorites,
        rules: () => ({
          ...guestRules(services.prefs.read()),
          ...closingRules(services.closing.getState(), services.clock.now()),
        }),
        onInfo: setQueueInfo,
        gainOf: async (id) => (await connection.client?.getSong(id))?.replayGain,
        clock: services.clock,
      }),
  });

  const overlays = useMemo<FrameOverlays>(
    () => ({
      lyrics: lyrics.lyrics,
      lyricsLoading: lyrics.loading,
      lyricsOpen,
      setLyricsOpen,
      phoneQueueOpen,
      setPhoneQueueOpen,
      settingsOpen,
      setSettingsOpen,
      queueInfo,
      artCacheCleared,
      notifyArtCacheCleared,
    }),
    [lyrics, lyricsOpen, phoneQueueOpen, settingsOpen, setSettingsOpen, queueInfo, artCacheCleared, notifyArtCacheCleared],
  );

  let screen;
  if (!accepted) screen = <AgreementScreen onAccept={onAccept} />;
  else if (!connection.client && !connection.localClient) screen = <SetupScreen onConnected={session.onConnected} />;
  else if (session.firstScan && connection.localClient) screen = <FirstScanScreen onComplete={session.onFirstScanComplete} />;
  else screen = <MainFrame navigation={nav.state} update={update} />;

  return (
    <ServicesContext.Provider value={services}>
      <ConnectionContext.Provider value={connection}>
        <NavigationContext.Provider value={nav.navigation}>
          <OverlaysContext.Provider value={overlays}>
            {screen}
            <ClosedOverlay />
            <RecoveryNotice />
            <PinPrompt />
          </OverlaysContext.Provider>
        </NavigationContext.Provider>
      </ConnectionContext.Provider>
    </ServicesContext.Provider>
  );
}
