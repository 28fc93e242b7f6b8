// The reply of "get_wrapped".
import type { ArtRef } from '../../bridge';

export interface WrappedTopGame {
  titleId: number;
  name: string;
  art: ArtRef | null;
  seconds: number;
  sessions: number;
  averageSessionSeconds: number;
  share: number;
  platforms: { platform: string; seconds: number }[];
}

export interface PeriodTotals {
  startDate: string;
  endDate: string;
  totalSeconds: number;
  sessionCount: number;
  gamesPlayed: number;
  gamingDays: number;
}

export interface WrappedPlatform {
  platform: string;
  seconds: number;
  liveSeconds: number;
  estimatedSeconds: number;
  manualSeconds: number;
  sessions: number;
  share: number;
}

export interface WrappedApp {
  name: string;
  exeName: string;
  mode: string;
  seconds: number;
  share: number;
}

export interface WrappedReport {
  period: { key: string; startDate: string; endDate: string; dayCount: number; inProgress: boolean };
  hasData: boolean;
  totalSeconds: number;
  sessionCount: number;
  gamesPlayed: number;
  averageSessionSeconds: number;
  gamingDays: number;
  games: WrappedTopGame[];
  longestSession: {
    sessionId: number;
    titleId: number;
    name: string;
    art: ArtRef | null;
    platform: string;
    source: string;
    startedAt: number;
    seconds: number;
  } | null;
  mostActiveDay: { date: string; value: number } | null;
  weekdays: { weekday: number; seconds: number }[];
  mostActiveWeekday: number | null;
  previous: PeriodTotals;
  comparison: { playChangePct: number; playDiffSeconds: number; sessionsDiff: number; gamesDiff: number; daysDiff: number } | null;
  comparisonNote: string | null;
  platforms: WrappedPlatform[];
  mostPlayedPlatform: string | null;
  pcSeconds: number;
  consoleSeconds: number;
  apps: { totalSeconds: number; mediaSeconds: number; focusSeconds: number; apps: WrappedApp[] } | null;
}
