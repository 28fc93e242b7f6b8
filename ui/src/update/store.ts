// The page-wide update store shared by the sidebar notice, the dialog, the install screen and
// the settings card: the latest status and download progress from the program, the error of
// the last action and whether the dialog is open.
import { useSyncExternalStore } from 'react';
import { api, errorText, events, type UnlistenFn, type UpdateProgress, type UpdateStatus } from '../bridge';

/** What the pages say in a build made without release hosts (no update is looked for). */
export const UPDATES_NOT_SET_UP = 'Updates sind in diesem Build nicht eingerichtet.';

export interface UpdateStoreState {
  status: UpdateStatus | null;
  progress: UpdateProgress | null;
  error: string | null;
  dialogOpen: boolean;
}

const INITIAL: UpdateStoreState = { status: null, progress: null, error: null, dialogOpen: false };

let state: UpdateStoreState = INITIAL;
const subscribers = new Set<() => void>();
let started = false;
let unlisteners: Promise<UnlistenFn>[] = [];

function set(patch: Partial<UpdateStoreState>) {
  state = { ...state, ...patch };
  for (const notify of Array.from(subscribers)) notify();
}

// Once per page, on the first subscriber.
function start() {
  if (started) return;
  started = true;
  api.updateStatus().then(
    (status) => set({ status }),
    () => {},
  );
  unlisteners = [
    events.onUpdateStatus((status) => set({ status })),
    events.onUpdateProgress((progress) => set({ progress })),
  ];
}

function subscribe(notify: () => void) {
  subscribers.add(notify);
  start();
  return () => {
    subscribers.delete(notify);
  };
}

export const updateActions = {
  async check() {
    set({ error: null });
    try {
      set({ status: await api.checkForUpdate() });
    } catch (e) {
      set({ error: errorText(e) });
    }
  },
  /** The install screen shows at once; on success the program ends and never answers. */
  async install() {
    set({ error: null, dialogOpen: false, progress: { downloaded: 0, total: null, done: false } });
    try {
      await api.installUpdate();
    } catch (e) {
      set({ progress: null, error: errorText(e), dialogOpen: true });
    }
  },
  async setAutoCheck(enabled: boolean) {
    set({ error: null });
    try {
      set({ status: await api.setUpdateAutoCheck(enabled) });
    } catch (e) {
      set({ error: errorText(e) });
    }
  },
  openDialog() {
    set({ dialogOpen: true, error: null });
  },
  closeDialog() {
    set({ dialogOpen: false });
  },
};

export interface UpdateView extends UpdateStoreState {
  /** An installation runs here or was reported by the program. */
  installing: boolean;
  /** The action's error, else the program's last error. */
  shownError: string | null;
  check: () => Promise<void>;
  install: () => Promise<void>;
  setAutoCheck: (enabled: boolean) => Promise<void>;
  openDialog: () => void;
  closeDialog: () => void;
}

export function useUpdate(): UpdateView {
  const s = useSyncExternalStore(subscribe, () => state);
  return {
    ...s,
    installing: s.status?.installing === true || s.progress !== null,
    shownError: s.error ?? s.status?.lastError ?? null,
    ...updateActions,
  };
}

/** Forgets everything, so the next subscriber starts afresh (between page tests). */
export function forgetUpdateStore() {
  for (const un of unlisteners) un.then((f) => f(), () => {});
  unlisteners = [];
  started = false;
  state = INITIAL;
}

/** Release notes as list entries: one per non-empty line, bullets ("-", "*", "•") removed. */
export function splitReleaseNotes(notes: string | null | undefined): string[] {
  return (notes ?? '')
    .split(/\r\n|\r|\n/)
    .map((line) => line.replace(/^\s*[-*•]\s*/, '').trim())
    .filter((line) => line !== '');
}
