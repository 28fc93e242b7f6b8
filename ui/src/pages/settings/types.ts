// Replies the settings, privacy and accounts pages read.

export interface SteamLibrary {
  path: string;
  exists: boolean;
  gameCount: number;
}

export interface SettingsInfo {
  steamPath: string | null;
  libraries: SteamLibrary[];
  pollIntervalSeconds: number;
  databasePath: string;
  databaseOk: boolean;
  databaseSizeBytes: number;
  storedSessions: number;
  scanWarnings: string[];
  lastScanAt: number | null;
  closeToTray: boolean;
  onlineMetadata: boolean;
  metadataCount: number;
  coverCount: number;
  libraryGameCount: number;
  imageCacheBytes: number;
  appVersion: string;
  imageDir: string;
  trackingPaused: boolean;
  afkMinutes: number;
  inMemory: boolean;
  logPath: string | null;
  backupAt: number | null;
}

export interface AutostartState {
  enabled: boolean;
  pointsElsewhere: boolean;
}

export interface AppLinks {
  websiteUrl: string | null;
  websiteLabel: string | null;
  communityUrl: string | null;
}

export interface RescanReport {
  libraryCount: number;
  gameCount: number;
}
