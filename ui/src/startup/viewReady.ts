// One-shot page-wide latch: the dashboard fires it once its first data is drawn.
type Callback = () => void;

let fired = false;
let waiting = new Set<Callback>();

export function markViewReady(): void {
  if (fired) return;
  fired = true;
  const callbacks = Array.from(waiting);
  waiting = new Set();
  for (const cb of callbacks) cb();
}

export function onViewReady(cb: Callback): () => void {
  if (fired) {
    cb();
    return () => {};
  }
  waiting.add(cb);
  return () => {
    waiting.delete(cb);
  };
}

/** For tests only. */
export function resetViewReady(): void {
  fired = false;
  waiting = new Set();
}
