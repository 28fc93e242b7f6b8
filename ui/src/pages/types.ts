// Replies of the commands the main pages read, as far as the pages use them.
import type { ArtRef, PsnStatus, SessionRecord } from '../bridge';

export interface DashboardTopGame {
  titleId: number;
  name: string;
  art: ArtRef | null;
  totalSeconds: number;
  sessionCount: number;
}

export interface DashboardSummary {
  totalSeconds: number;
  gamesPlayed: number;
  sessionCount: number;
  todaySeconds: number;
  recentSessions: SessionRecord[];
  topGames: DashboardTopGame[];
  importedSeconds: number;
}

export interface WeekReport {
  range: { startDate: string; endDate: string };
  daily: { date: string; seconds: number }[];
  summary: { playSeconds: number; activeDays: number };
}

export interface ActivityPattern {
  days: number;
  matrix: number[][];
  totalSeconds: number;
  maxSeconds: number;
}

export interface PlatformsInfo {
  steam?: { installed?: boolean; gameCount?: number } | null;
  epic?: { detected?: boolean; installedCount?: number } | null;
  psn?: PsnStatus | null;
}

export interface Cursor {
  startedAt: number;
  id: number;
}

export interface TimelinePage {
  sessions: SessionRecord[];
  next: Cursor | null;
}

export interface SettingsInfo {
  metadataSyncRunning?: boolean;
  [key: string]: unknown;
}
