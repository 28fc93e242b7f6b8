// Read once when the application module loads: a reload within the same
// web-view session skips the splash.
const KEY = 'orrelin.splash.seen';

export function readAndMarkSplashSeen(): boolean {
  let seen: boolean;
  try {
    seen = window.sessionStorage.getItem(KEY) === '1';
  } catch {
    seen = false;
  }
  try {
    window.sessionStorage.setItem(KEY, '1');
  } catch {
    // nothing to remember
  }
  return seen;
}
