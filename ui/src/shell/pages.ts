// Page ids, sidebar places and the page components behind them.
import { lazy, type ComponentType } from 'react';
import {
  AppWindow,
  ChartColumn,
  Clapperboard,
  Clock3,
  Crosshair,
  Gamepad2,
  LayoutDashboard,
  Settings,
  ShieldCheck,
  Sparkles,
  UserRound,
  type LucideProps,
} from 'lucide-react';
import { DashboardPage } from '../pages/dashboard/Dashboard';
import { GameDetailPage } from '../pages/game/GameDetail';
import { LibraryPage } from '../pages/library/Library';
import { SettingsPage } from '../pages/settings/SettingsPage';
import { PrivacyPage } from '../pages/privacy/Privacy';
import { AppsPage } from '../pages/apps/AppsPage';
import { AccountsPage } from '../pages/accounts/Accounts';
import { TimelinePage } from '../pages/timeline/Timeline';
import { CrosshairStudioPage } from '../pages/crosshair/CrosshairStudio';
import { ClipsPage } from '../pages/clips/ClipsPage';

export type PageName =
  | 'dashboard'
  | 'games'
  | 'clips'
  | 'crosshair'
  | 'timeline'
  | 'analytics'
  | 'wrapped'
  | 'apps'
  | 'accounts'
  | 'settings'
  | 'privacy'
  | 'game';

export type SettingsSectionId = 'general' | 'tracking' | 'integrations' | 'tools' | 'data' | 'about';

export interface Page {
  name: PageName;
  titleId?: number;
  section?: SettingsSectionId;
}

export type Navigate = (page: Page) => void;

export interface PageProps {
  page: Page;
  query: string;
  onNavigate: Navigate;
}

export interface NavEntry {
  name: Exclude<PageName, 'game'>;
  label: string;
  icon: ComponentType<LucideProps>;
}

export const HOME: NavEntry = { name: 'dashboard', label: 'Dashboard', icon: LayoutDashboard };

export const GROUPS: { title: string; entries: NavEntry[] }[] = [
  {
    title: 'Spielen',
    entries: [
      { name: 'games', label: 'Meine Spiele', icon: Gamepad2 },
      { name: 'clips', label: 'Clips', icon: Clapperboard },
      { name: 'crosshair', label: 'Crosshair', icon: Crosshair },
    ],
  },
  {
    title: 'Auswerten',
    entries: [
      { name: 'timeline', label: 'Timeline', icon: Clock3 },
      { name: 'analytics', label: 'Analytics', icon: ChartColumn },
      { name: 'wrapped', label: 'Wrapped', icon: Sparkles },
      { name: 'apps', label: 'Apps', icon: AppWindow },
    ],
  },
];

export const DOCK: NavEntry[] = [
  { name: 'accounts', label: 'Konten', icon: UserRound },
  { name: 'settings', label: 'Einstellungen', icon: Settings },
  { name: 'privacy', label: 'Datenschutz', icon: ShieldCheck },
];

// Pages with heavy code of their own load it when they are first shown.
const Analytics = lazy(() => import('../pages/analytics/Analytics').then((m) => ({ default: m.Analytics })));
const Wrapped = lazy(() => import('../pages/wrapped/Wrapped').then((m) => ({ default: m.Wrapped })));

/** Pages that exist so far; the shell shows a placeholder for the others. */
export const PAGES: Partial<Record<PageName, ComponentType<PageProps>>> = {
  dashboard: DashboardPage,
  games: LibraryPage,
  game: GameDetailPage,
  timeline: TimelinePage,
  crosshair: CrosshairStudioPage,
  settings: SettingsPage,
  privacy: PrivacyPage,
  apps: AppsPage,
  accounts: AccountsPage,
  analytics: Analytics,
  wrapped: Wrapped,
  clips: ClipsPage,
};

export function pageIdentity(page: Page): string {
  return page.name === 'game' ? `game-${page.titleId ?? ''}` : page.name;
}

export function activeEntry(page: Page): PageName {
  return page.name === 'game' ? 'games' : page.name;
}
