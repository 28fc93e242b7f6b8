// Records the pages read from the program's replies and events.

export type PlatformKey = 'steam' | 'epic' | 'psn';

export interface ArtRef {
  platform: string;
  id: number;
}

export interface StartupStep {
  id: string;
  label: string;
  status: 'running' | 'done' | 'failed';
  detail: string | null;
  durationMs: number | null;
  startedMs: number | null;
}

export type StartupState = 'idle' | 'running' | 'failed' | 'ready' | 'complete';

export interface StartupStatus {
  state: StartupState | string;
  steps: StartupStep[];
  background: StartupStep[];
  error: string | null;
  attempt: number;
  stepCount: number;
  [key: string]: unknown;
}

export interface ActiveGame {
  sessionId: number;
  appId: number;
  titleId: number | null;
  name: string;
  platform: string;
  device: string | null;
  estimated: boolean;
  art: ArtRef | null;
  startedAt: number;
  processCount: number;
}

export type TrackingState = 'starting' | 'idle' | 'playing' | 'afk' | 'paused' | 'unavailable' | 'error';

export interface TrackingStatus {
  state: TrackingState | string;
  activeGames: ActiveGame[];
  steamInstalled: boolean;
  steamRunning: boolean;
  installedGameCount: number;
  lastPollAt: number | null;
  pollIntervalSeconds: number;
  warnings: string[];
}

export interface SessionRecord {
  id: number;
  appId: number;
  gameName: string;
  platform: string;
  startedAt: number;
  endedAt: number | null;
  lastSeenAt: number;
  durationSeconds: number;
  status: string;
  titleId: number | null;
  source: string;
  device: string | null;
  editedAt: number | null;
  endReason: string | null;
  art: ArtRef | null;
}

export interface PlatformEntry {
  platform: string;
  externalId: string;
  localId: number;
  device: string | null;
  installStatus: string | null;
  ignored: boolean;
  installPath: string | null;
  libraryPath: string | null;
  sizeOnDisk: number;
  manifestName: string | null;
  playCount: number | null;
  importedSeconds: number | null;
  importedAt: number | null;
  firstPlayedAt: number | null;
  lastPlayedAt: number | null;
  trophyProgress: number | null;
  trophiesEarned: number | null;
  trophiesDefined: number | null;
  sessionSeconds: number;
  sessionCount: number;
}

export interface GameEntry {
  titleId: number;
  name: string;
  art: ArtRef | null;
  platforms: PlatformEntry[];
  totalSeconds: number;
  liveSeconds: number;
  estimatedSeconds: number;
  manualSeconds: number;
  importedSeconds: number;
  sessionCount: number;
  lastPlayedAt: number | null;
  installStatus: string;
  playStatus: string | null;
  ignored: boolean;
  developers: string | null;
  publishers: string | null;
  releaseDate: string | null;
  shortDescription: string | null;
}

export interface TitleDetail {
  game: GameEntry;
  /** The newest sessions (one page); `sessionTotal` counts all of them. */
  sessions: SessionRecord[];
  sessionTotal: number;
  averageSeconds: number;
  longestSeconds: number;
  firstPlayedAt: number | null;
}

export interface DiscordStatus {
  configured: boolean;
  enabled: boolean;
  state: string;
  message: string | null;
  preview: unknown;
  communityConfigured: boolean;
}

/** PlayStation status; its members are read by the accounts pages. */
export type PsnStatus = Record<string, unknown>;

export interface PlatformsOverview {
  psn: PsnStatus | null;
  [key: string]: unknown;
}

export interface UpdateStatus {
  currentVersion: string;
  available: { version: string; notes: string | null; date: string | null } | null;
  checking: boolean;
  installing: boolean;
  lastCheckedAt: number | null;
  lastError: string | null;
  autoCheck: boolean;
  /** False in a build without release hosts: no update is ever looked for. */
  configured?: boolean;
  [key: string]: unknown;
}

export interface UpdateProgress {
  downloaded: number;
  total: number | null;
  done: boolean;
}
