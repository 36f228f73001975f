import '@fontsource-variable/inter';
import '@fontsource-variable/space-grotesk';
import './theme/theme.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { createServices } from './app/services';
import { startAudioLevels } from './app/audio-levels';
import { startFrameStats } from './app/frame-stats';
import { audioLevelsRequested, frameStatsRequested } from './native';
import { applyVariables, themeVariables } from './theme/colours';

const services = createServices();
// The chosen colours are in place before the first paint.
applyVariables(document.documentElement, themeVariables(services.prefs.read()));
void services.credits.load();
void services.recovery.start();
services.credits.listenForPulses(window);
if (frameStatsRequested()) startFrameStats(document, window);
if (audioLevelsRequested()) startAudioLevels(services.player);

const root = document.getElementById('root');
if (!root) throw new Error('the page has no #root element');
createRoot(root).render(
  <StrictMode>
    <App services={services} />
  </StrictMode>,
);
