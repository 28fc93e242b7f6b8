// Entry of the main window.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './global';
import { StartupGate } from './startup/StartupGate';
import { readAndMarkSplashSeen } from './startup/splashSeen';
import { AppShell } from './shell/AppShell';
import { takeStartPage } from './shell/resume';
import { TooltipLayer } from './components/TooltipLayer';

const splashSeen = readAndMarkSplashSeen();
const startPage = takeStartPage();
// The program says so when the window draws without a GPU; the styles then spare the costly blurs.
if (window.__ORRELIN_SOFTWARE_RENDERING__) document.documentElement.classList.add('software-rendering');

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <StartupGate splashSeen={splashSeen}>
        <AppShell startPage={startPage} />
      </StartupGate>
      <TooltipLayer />
    </StrictMode>,
  );
}
