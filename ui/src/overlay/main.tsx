// Entry of the overlay windows: the hash picks the view ("#toast": the clip notice).
import { StrictMode, type ComponentType } from 'react';
import { createRoot } from 'react-dom/client';
import { ToastView } from './ToastView';

const VIEWS: Record<string, ComponentType> = { toast: ToastView };

const View = VIEWS[window.location.hash.replace(/^#/, '')];
const root = document.getElementById('root');
if (root && View) {
  createRoot(root).render(
    <StrictMode>
      <View />
    </StrictMode>,
  );
}
