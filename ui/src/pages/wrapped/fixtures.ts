// A Wrapped report for the page tests: December 2025 so far, three titles on two platforms.
import type { WrappedReport } from './types';

export function makeReport(over: Partial<WrappedReport> = {}): WrappedReport {
  return {
    period: { key: 'this_month', startDate: '2025-12-01', endDate: '2025-12-13', dayCount: 13, inProgress: true },
    hasData: true,
    totalSeconds: 45_000,
    sessionCount: 9,
    gamesPlayed: 3,
    averageSessionSeconds: 5_200,
    gamingDays: 6,
    games: [
      { titleId: 1, name: 'Hollow Tide', art: { platform: 'steam', id: 10 }, seconds: 27_000, sessions: 5, averageSessionSeconds: 5400, share: 60, platforms: [{ platform: 'steam', seconds: 27_000 }] },
      { titleId: 2, name: 'Star Drift', art: null, seconds: 12_600, sessions: 3, averageSessionSeconds: 4200, share: 28, platforms: [{ platform: 'psn', seconds: 12_600 }] },
      { titleId: 3, name: 'Pebble', art: null, seconds: 5_400, sessions: 1, averageSessionSeconds: 5400, share: 12, platforms: [{ platform: 'epic', seconds: 5_400 }] },
    ],
    longestSession: { sessionId: 4, titleId: 1, name: 'Hollow Tide', art: { platform: 'steam', id: 10 }, platform: 'steam', source: 'live', startedAt: 1765224000, seconds: 16_200 },
    mostActiveDay: { date: '2025-12-06', value: 16_200 },
    weekdays: [0, 3600, 0, 7200, 0, 27_000, 7200].map((seconds, weekday) => ({ weekday, seconds })),
    mostActiveWeekday: 5,
    previous: { startDate: '2025-11-01', endDate: '2025-11-13', totalSeconds: 30_000, sessionCount: 7, gamesPlayed: 2, gamingDays: 6 },
    comparison: { playChangePct: 50, playDiffSeconds: 15_000, sessionsDiff: 2, gamesDiff: 1, daysDiff: 0 },
    comparisonNote: null,
    platforms: [
      { platform: 'steam', seconds: 27_000, liveSeconds: 27_000, estimatedSeconds: 0, manualSeconds: 0, sessions: 5, share: 60 },
      { platform: 'psn', seconds: 12_600, liveSeconds: 0, estimatedSeconds: 12_600, manualSeconds: 0, sessions: 3, share: 28 },
      { platform: 'epic', seconds: 5_400, liveSeconds: 5_400, estimatedSeconds: 0, manualSeconds: 0, sessions: 1, share: 12 },
    ],
    mostPlayedPlatform: 'steam',
    pcSeconds: 32_400,
    consoleSeconds: 12_600,
    apps: {
      totalSeconds: 9_000, mediaSeconds: 5_400, focusSeconds: 3_600,
      apps: [
        { name: 'Spotify', exeName: 'spotify.exe', mode: 'media', seconds: 5_400, share: 0.6 },
        { name: 'Discord', exeName: 'discord.exe', mode: 'focus', seconds: 3_600, share: 0.4 },
      ],
    },
    ...over,
  };
}
