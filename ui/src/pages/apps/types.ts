// Replies of the tracked-application commands.

export type AppMode = 'focus' | 'running' | 'media';

export interface AppUsage {
  id: number;
  name: string;
  exeName: string;
  mode: AppMode | string;
  enabled: boolean;
  builtin: boolean;
  todaySeconds: number;
  weekSeconds: number;
  totalSeconds: number;
  lastUsedAt: number | null;
  active: boolean;
}

export interface AppUsageDay {
  dayStart: number;
  seconds: number;
}

export interface AppsOverview {
  enabled: boolean;
  paused: boolean;
  apps: AppUsage[];
  days: AppUsageDay[];
  todaySeconds: number;
  weekSeconds: number;
}

export interface AppCandidate {
  exeName: string;
  title: string;
}
