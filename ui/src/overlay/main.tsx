// Entry of the overlay document: the crosshair, the quick-control popup or the clip notice,
// chosen by the URL fragment (the text before any "=").
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../global';
import './overlay.css';
import { CrosshairView } from './CrosshairView';
import { PopupView } from './PopupView';
import { ToastView } from './ToastView';

export function overlayView(hash: string): 'popup' | 'toast' | 'crosshair' {
  const name = hash.replace(/^#/, '').split('=')[0];
  if (name === 'popup') return 'popup';
  if (name === 'toast') return 'toast';
  return 'crosshair';
}

const root = document.getElementById('root');
if (root) {
  const view = overlayView(window.location.hash);
  createRoot(root).render(
    <StrictMode>{view === 'popup' ? <PopupView /> : view === 'toast' ? <ToastView /> : <CrosshairView />}</StrictMode>,
  );
}
