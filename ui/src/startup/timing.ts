// Page clock and frame waits. A hidden window runs no animation frames, so
// every frame wait also ends after a short timer.
export const FRAME_FALLBACK_MS = 50;

/** Milliseconds since the page's navigation start. */
export function pageElapsedMs(): number {
  return performance.now();
}

/** Calls `cb` after `frames` animation frames, or after the fallback timer when frames do not run. */
export function afterFrames(frames: number, cb: () => void): () => void {
  let done = false;
  let raf = 0;
  const finish = () => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    if (raf && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(raf);
    cb();
  };
  const step = (left: number) => {
    if (left <= 0) return finish();
    raf = requestAnimationFrame(() => step(left - 1));
  };
  const timer = setTimeout(finish, FRAME_FALLBACK_MS * Math.max(1, frames));
  if (typeof requestAnimationFrame === 'function' && document.visibilityState !== 'hidden') step(frames);
  return () => {
    done = true;
    clearTimeout(timer);
    if (raf && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(raf);
  };
}

export function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** Waits until every image with a source inside `root` is decoded (failures count as done), at most `limitMs`. */
export function imagesSettled(root: Element | null, limitMs: number): Promise<void> {
  const images = root ? Array.from(root.querySelectorAll('img')).filter((img) => img.getAttribute('src')) : [];
  if (images.length === 0) return Promise.resolve();
  const decoded = Promise.all(
    images.map((img) => (typeof img.decode === 'function' ? img.decode().catch(() => {}) : Promise.resolve())),
  ).then(() => {});
  return Promise.race([decoded, new Promise<void>((resolve) => setTimeout(resolve, limitMs))]);
}
