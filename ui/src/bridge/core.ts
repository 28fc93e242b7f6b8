// Page side of the host channel: commands go out through the "ipc" script
// message handler, events come in through window.__orrelinEvent.

/**
 * What goes over the channel: arguments as JSON data, or binary data (an
 * ArrayBuffer or a typed array) as Base64 in `bytes`.
 */
export interface IpcMessage {
  cmd: string;
  args?: unknown;
  bytes?: string;
}

export interface IpcHandler {
  postMessage(message: IpcMessage): Promise<unknown>;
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
    __ORRELIN_SOFTWARE_RENDERING__?: boolean;
    /** The only folders the media player can read this run; absent when it can read any file. */
    __ORRELIN_MEDIA_FOLDERS__?: string[];
    /** Folders WebKit refused to open to the media player; their clips never play in the window. */
    __ORRELIN_REFUSED_FOLDERS__?: string[];
    /** The page the main window shows, for the program. */
    __ORRELIN_SHOWN_PAGE__?: { name: string; titleId?: number; section?: string };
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

/** Prefix of the refusal of arguments that cannot be sent (the program uses it too). */
export const BAD_ARGS_PREFIX = 'Ungültige Argumente: ';
export const BAD_REPLY_MESSAGE = 'Ungültige Antwort des Programms';

class ArgumentError extends Error {}

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** The text with each lone UTF-16 surrogate replaced by U+FFFD (it has no UTF-8 form). */
export function wellFormed(text: string): string {
  return text.replace(LONE_SURROGATE, '\uFFFD');
}

function isBinary(value: unknown): value is ArrayBuffer | ArrayBufferView {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

function where(path: string): string {
  return path === '' ? 'in den Argumenten' : `bei \`${path}\``;
}

// A copy of `value` as JSON data, the way JSON.stringify reads it (undefined members vanish, so
// the program sees those keys as missing; non-finite numbers become null), except that what
// JSON cannot carry is refused instead of dropped or thrown later: BigInt, functions, symbols,
// cycles and nested binary data. WebKit would otherwise drop such a member or never post the
// message at all.
function toWire(value: unknown, path: string, open: Set<object>): unknown {
  switch (typeof value) {
    case 'string':
      return wellFormed(value);
    case 'number':
      return Number.isFinite(value) ? value : null;
    case 'boolean':
      return value;
    case 'undefined':
      return undefined;
    case 'bigint':
      throw new ArgumentError(`BigInt-Wert ${where(path)}`);
    case 'function':
      throw new ArgumentError(`Funktion ${where(path)}`);
    case 'symbol':
      throw new ArgumentError(`Symbol ${where(path)}`);
  }
  if (value === null) return null;
  const object = value as object;
  if (open.has(object)) throw new ArgumentError(`zyklische Struktur ${where(path)}`);
  if (isBinary(object)) throw new ArgumentError(`Binärdaten ${where(path)} (nur als ganze Argumente)`);
  const toJSON = (object as { toJSON?: unknown }).toJSON;
  if (typeof toJSON === 'function') return toWire(toJSON.call(object, path), path, open);
  open.add(object);
  try {
    if (Array.isArray(object)) {
      return object.map((item, i) => {
        const copy = toWire(item, `${path}[${i}]`, open);
        return copy === undefined ? null : copy;
      });
    }
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(object)) {
      const copy = toWire((object as Record<string, unknown>)[key], path === '' ? key : `${path}.${key}`, open);
      if (copy !== undefined) out[wellFormed(key)] = copy;
    }
    return out;
  } finally {
    open.delete(object);
  }
}

function base64(data: ArrayBuffer | ArrayBufferView): string {
  const bytes =
    data instanceof ArrayBuffer ? new Uint8Array(data) : new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

/** The message for one command; throws a German reason when the arguments cannot be sent. */
export function wireMessage(cmd: string, args?: unknown): IpcMessage {
  const name = typeof cmd === 'string' ? wellFormed(cmd) : cmd;
  if (args == null) return { cmd: name, args: {} };
  if (isBinary(args)) return { cmd: name, bytes: base64(args) };
  return { cmd: name, args: toWire(args, '', new Set()) ?? {} };
}

function readReply(value: unknown): unknown {
  // The program sends the reply as JSON text, so its keys keep the program's order.
  if (typeof value !== 'string') throw BAD_REPLY_MESSAGE;
  try {
    return JSON.parse(value);
  } catch {
    throw BAD_REPLY_MESSAGE;
  }
}

function reason(e: unknown): string {
  // DOMException is not an Error everywhere.
  const message = (e as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : String(e);
}

/**
 * Calls a program command. Resolves with the reply value; a refused command
 * rejects with the program's error text as a plain string, and so do arguments
 * that cannot be sent ("Ungültige Argumente: …", nothing is sent then). Binary
 * data (ArrayBuffer, typed array) goes as the command's byte payload. Without a
 * bridge it rejects with the page's own Error.
 */
export function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  const handler = ipc();
  if (!handler) return Promise.reject(new Error(NO_BRIDGE_MESSAGE));
  let reply: Promise<unknown>;
  try {
    reply = Promise.resolve(handler.postMessage(wireMessage(cmd, args)));
  } catch (e) {
    return Promise.reject(BAD_ARGS_PREFIX + reason(e));
  }
  return reply.then(
    (value) => readReply(value) as T,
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
