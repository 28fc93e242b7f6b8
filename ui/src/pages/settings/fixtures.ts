// A settings record for page tests.
import type { SettingsInfo } from './types';

export function settingsInfo(over: Partial<SettingsInfo> = {}): SettingsInfo {
  return {
    steamPath: '/home/a/.steam/root', libraries: [{ path: '/home/a/.steam/root', exists: true, gameCount: 3 }], pollIntervalSeconds: 3,
    databasePath: '/home/a/.local/share/app.orrelin.tracker/orrelin.db', databaseOk: true, databaseSizeBytes: 2 * 1024 * 1024,
    storedSessions: 1234, scanWarnings: [], lastScanAt: null, closeToTray: true, onlineMetadata: true, metadataCount: 2, coverCount: 5,
    libraryGameCount: 3, imageCacheBytes: 4096, appVersion: '1.4.0', imageDir: '/home/a/.local/share/app.orrelin.tracker/images',
    trackingPaused: false, afkMinutes: 0, inMemory: false, logPath: '/home/a/.local/share/app.orrelin.tracker/logs/orrelin.log', backupAt: null,
    ...over,
  };
}
