// Small records for page tests.
import type { GameEntry, PlatformEntry, SessionRecord } from '../bridge';

export function entry(over: Partial<PlatformEntry> = {}): PlatformEntry {
  return {
    platform: 'steam', externalId: '100', localId: 100, device: null, installStatus: 'installed', ignored: false, installPath: null,
    libraryPath: null, sizeOnDisk: 0, manifestName: null, playCount: null, importedSeconds: null, importedAt: null, firstPlayedAt: null,
    lastPlayedAt: null, trophyProgress: null, trophiesEarned: null, trophiesDefined: null, sessionSeconds: 0, sessionCount: 0, ...over,
  };
}

export function game(titleId: number, name: string, over: Partial<GameEntry> = {}): GameEntry {
  return {
    titleId, name, art: null, platforms: [entry({ localId: titleId, externalId: String(titleId) })], totalSeconds: 0, liveSeconds: 0,
    estimatedSeconds: 0, manualSeconds: 0, importedSeconds: 0, sessionCount: 0, lastPlayedAt: null, installStatus: 'installed',
    playStatus: null, ignored: false, developers: null, publishers: null, releaseDate: null, shortDescription: null, ...over,
  };
}

export function session(id: number, over: Partial<SessionRecord> = {}): SessionRecord {
  return {
    id, appId: 1, gameName: 'Hollow Tide', platform: 'steam', startedAt: 1_700_000_000, endedAt: 1_700_003_600, lastSeenAt: 1_700_003_600,
    durationSeconds: 3600, status: 'completed', titleId: 1, source: 'live', device: null, editedAt: null, endReason: null, art: null, ...over,
  };
}

/** A promise with its settle functions, for replies that arrive later. */
export function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
