// Page side of the host channel: commands go out through the "ipc" script
// message handler, events come in through window.__orrelinEvent.

export interface IpcHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

export interface HostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventCallback<T = unknown> = (event: HostEvent<T>) => void;
export type UnlistenFn = () => void;

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: IpcHandler } };
    __ORRELIN_WINDOW__?: string;
    __orrelinEvent?: (message: { event: string; payload?: unknown }) => void;
  }
}

export const NO_BRIDGE_MESSAGE = 'Die Verbindung zur App fehlt (keine Bridge im Fenster).';

function ipc(): IpcHandler | null {
  const handler = typeof window === 'undefined' ? undefined : window.webkit?.messageHandlers?.ipc;
  return handler && typeof handler.postMessage === 'function' ? handler : null;
}

export function hasBridge(): boolean {
  return ipc() !== null;
}

// The host reads the arguments as JSON: undefined members must vanish, exactly as
// a JSON encoder drops them, so the program sees those keys as missing.
function jsonArgs(args: object | undefined): Record<string, unknown> {
  if (args == null) return {};
  return JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
}

/**
 * Calls a program command. Resolves with the reply value; a refused command
 * rejects with the program's error text as a plain string. Without a bridge it
 * rejects with the page's own Error.
 */
export function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  const handler = ipc();
  if (!handler) return Promise.reject(new Error(NO_BRIDGE_MESSAGE));
  let reply: Promise<unknown>;
  try {
    reply = Promise.resolve(handler.postMessage({ cmd, args: jsonArgs(args) }));
  } catch (e) {
    return Promise.reject(e);
  }
  return reply.then(
    (value) => value as T,
    (e: unknown) => {
      throw e instanceof Error ? e.message : e;
    },
  );
}

// ---- events ---------------------------------------------------------------

interface Listener {
  event: string;
  callback: EventCallback<never>;
}

const listeners = new Map<number, Listener>();
let nextListenerId = 1;

function dispatch(message: { event: string; payload?: unknown }): void {
  if (!message || typeof message.event !== 'string') return;
  // Snapshot, so a handler may unsubscribe itself or others while we deliver.
  for (const [id, listener] of Array.from(listeners)) {
    if (listener.event !== message.event || !listeners.has(id)) continue;
    try {
      (listener.callback as EventCallback)({ event: message.event, id, payload: message.payload });
    } catch (e) {
      console.error(`event handler for ${message.event} failed`, e);
    }
  }
}

if (typeof window !== 'undefined') window.__orrelinEvent = dispatch;

/**
 * Subscribes to a program event (any target). Resolves with the unsubscribe
 * function; rejects when the page runs without the program's bridge.
 */
export function listen<T = unknown>(event: string, callback: EventCallback<T>): Promise<UnlistenFn> {
  if (!hasBridge()) return Promise.reject(new Error(NO_BRIDGE_MESSAGE));
  const id = nextListenerId++;
  listeners.set(id, { event, callback: callback as EventCallback<never> });
  return Promise.resolve(() => {
    listeners.delete(id);
  });
}

/** Number of live subscriptions; for tests. */
export function listenerCount(event?: string): number {
  let n = 0;
  for (const l of listeners.values()) if (event === undefined || l.event === event) n++;
  return n;
}

// ---- file URLs ------------------------------------------------------------

/** A local file (image, thumbnail) as a URL of the program's asset scheme. */
export function convertFileSrc(path: string): string {
  return 'asset://localhost/' + encodeURIComponent(path);
}

/** A local video file: the media player takes file URLs only. */
export function convertVideoSrc(path: string): string {
  const segments = path.split('/').map((s) => encodeURIComponent(s));
  const joined = segments.join('/');
  return 'file://' + (joined.startsWith('/') ? joined : '/' + joined);
}

// ---- current window -------------------------------------------------------

export type WindowAction =
  | 'show'
  | 'hide'
  | 'close'
  | 'minimize'
  | 'unminimize'
  | 'toggleMaximize'
  | 'isMaximized'
  | 'setFocus'
  | 'startDragging';

function windowCommand<T = null>(action: WindowAction, label?: string): Promise<T> {
  return invoke<T>('__window', label === undefined ? { action } : { action, label });
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface AppWindow {
  label: string;
  show(): Promise<unknown>;
  hide(): Promise<unknown>;
  close(): Promise<unknown>;
  minimize(): Promise<unknown>;
  unminimize(): Promise<unknown>;
  toggleMaximize(): Promise<unknown>;
  isMaximized(): Promise<boolean>;
  setFocus(): Promise<unknown>;
  startDragging(): Promise<unknown>;
  onResized(handler: (size: PhysicalSize) => void): Promise<UnlistenFn>;
  onFocusChanged(handler: (focused: boolean) => void): Promise<UnlistenFn>;
}

/** The window this page lives in (window events reach only its own page). */
export function getCurrentWindow(): AppWindow {
  const label = (typeof window !== 'undefined' && window.__ORRELIN_WINDOW__) || 'main';
  return {
    label,
    show: () => windowCommand('show'),
    hide: () => windowCommand('hide'),
    close: () => windowCommand('close'),
    minimize: () => windowCommand('minimize'),
    unminimize: () => windowCommand('unminimize'),
    toggleMaximize: () => windowCommand('toggleMaximize'),
    isMaximized: () => windowCommand<boolean>('isMaximized').then((v) => v === true),
    setFocus: () => windowCommand('setFocus'),
    startDragging: () => windowCommand('startDragging'),
    onResized: (handler) => listen<PhysicalSize>('window:resized', (e) => handler(e.payload)),
    onFocusChanged: (handler) => listen<boolean>('window:focus-changed', (e) => handler(e.payload === true)),
  };
}

// ---- drag regions ---------------------------------------------------------

/** Elements carrying this attribute move the frameless window when dragged. */
export const DRAG_REGION_ATTR = 'data-orrelin-drag-region';
export const dragRegion = { [DRAG_REGION_ATTR]: '' } as const;

function onDragMouseDown(e: MouseEvent): void {
  if (e.button !== 0 || (e.detail !== 1 && e.detail !== 2)) return;
  const target = e.target;
  if (!(target instanceof Element)) return;
  const attr = target.getAttribute(DRAG_REGION_ATTR);
  if (attr === null || attr === 'false') return;
  e.preventDefault();
  e.stopImmediatePropagation();
  // The host starts the move only while the button is still down.
  const action: WindowAction = e.detail === 2 ? 'toggleMaximize' : 'startDragging';
  windowCommand(action).catch(() => {});
}

let dragInstalled = false;
export function installDragRegions(doc: Document = document): void {
  if (dragInstalled) return;
  dragInstalled = true;
  doc.addEventListener('mousedown', onDragMouseDown);
}

if (typeof document !== 'undefined') installDragRegions(document);
