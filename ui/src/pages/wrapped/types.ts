// The reply of "get_wrapped".
import type { ArtRef } from '../../bridge';
import type { PlatformShare, TopGame } from '../analytics/types';

// Ranked titles and platform rows are written by the same writers as the analytics report's.
export type WrappedTopGame = TopGame;

export interface PeriodTotals {
  startDate: string;
  endDate: string;
  totalSeconds: number;
  sessionCount: number;
  gamesPlayed: number;
  gamingDays: number;
}

export type WrappedPlatform = PlatformShare;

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
