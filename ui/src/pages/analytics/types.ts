// The reply of "get_analytics" and "get_day_sessions" as the analytics page reads them.
import type { ArtRef, SessionRecord } from '../../bridge';
import type { ActivityPattern } from '../types';

export interface PeriodBucket {
  date: string;
  endDate: string;
  seconds: number;
  sessions: number;
}

export interface TopGame {
  titleId: number;
  name: string;
  art: ArtRef | null;
  seconds: number;
  sessions: number;
  averageSessionSeconds: number;
  share: number;
  platforms: { platform: string; seconds: number }[];
}

export interface HeatmapCell {
  date: string;
  seconds: number;
  sessions: number;
  level: number;
}

export interface DayRecord {
  date: string;
  value: number;
}

export interface Streak {
  days: number;
  startDate: string;
  endDate: string;
}

export interface LongestSession {
  sessionId: number;
  titleId: number;
  name: string;
  art: ArtRef | null;
  platform: string;
  source: string;
  startedAt: number;
  seconds: number;
}

export interface PlatformShare {
  platform: string;
  seconds: number;
  liveSeconds: number;
  estimatedSeconds: number;
  manualSeconds: number;
  sessions: number;
  share: number;
}

export interface AnalyticsComparison {
  startDate: string;
  endDate: string;
  playSeconds: number;
  sessionCount: number;
  averageSessionSeconds: number;
  gamesPlayed: number;
}

export interface AnalyticsReport {
  generatedAt: number;
  hasData: boolean;
  range: { key: string; startDate: string; endDate: string; start: number; end: number; dayCount: number };
  overview: { totalSeconds: number; todaySeconds: number; weekSeconds: number; monthSeconds: number };
  summary: { playSeconds: number; sessionCount: number; averageSessionSeconds: number; gamesPlayed: number; activeDays: number };
  daily: PeriodBucket[];
  weekly: PeriodBucket[];
  monthly: PeriodBucket[];
  topGames: TopGame[];
  heatmap: HeatmapCell[];
  heatmapMaxSeconds: number;
  records: {
    longestSession: LongestSession | null;
    longestDay: DayRecord | null;
    mostPlayedGame: TopGame | null;
    mostSessionsDay: DayRecord | null;
    longestStreak: Streak | null;
    currentStreak: Streak | null;
  };
  platforms: PlatformShare[];
  mostPlayedPlatform: string | null;
  pcSeconds: number;
  consoleSeconds: number;
  lifetime: {
    totalSeconds: number;
    liveSeconds: number;
    estimatedSeconds: number;
    manualSeconds: number;
    importedSeconds: number;
    platforms: { platform: string; seconds: number }[];
  };
  comparison: AnalyticsComparison | null;
  hours: ActivityPattern;
}

export interface DaySession extends SessionRecord {
  secondsOnDay: number;
  totalSeconds: number;
}

export interface DaySessions {
  date: string;
  seconds: number;
  sessions: DaySession[];
}
