// Entry of the main window.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './global';
import { StartupGate } from './startup/StartupGate';
import { readAndMarkSplashSeen } from './startup/splashSeen';
import { AppShell } from './shell/AppShell';
import { TooltipLayer } from './components/TooltipLayer';

const splashSeen = readAndMarkSplashSeen();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <StartupGate splashSeen={splashSeen}>
        <AppShell />
      </StartupGate>
      <TooltipLayer />
    </StrictMode>,
  );
}
