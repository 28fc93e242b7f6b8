// One method per program command, one hook per program event, and the rule that
// turns a failed call into the text pages show. Owns no state.

import { invoke, listen, type UnlistenFn } from './core';
import type {
  DiscordStatus,
  GameEntry,
  PlatformsOverview,
  PsnStatus,
  SessionRecord,
  StartupStatus,
  TitleDetail,
  TrackingStatus,
  UpdateProgress,
  UpdateStatus,
} from './types';

type Json = unknown;
type Id = number;

export const api = {
  // start-up
  startupStatus: () => invoke<StartupStatus>('get_startup_status'),
  startupRetry: (inMemory: boolean) => invoke<null>('startup_retry', { inMemory }),
  startupBegin: (uiMs?: number) => invoke<null>('startup_begin', { uiMs }),
  startupUiReady: (timedOut: boolean) => invoke<null>('startup_ui_ready', { timedOut }),

  // tracking
  trackingStatus: () => invoke<TrackingStatus>('get_tracking_status'),
  setTrackingPaused: (paused: boolean) => invoke<TrackingStatus>('set_tracking_paused', { paused }),

  // data
  exportTrackingData: () => invoke<Json>('export_tracking_data'),
  openDataFolder: () => invoke<Json>('open_data_folder'),
  resetTrackingData: () => invoke<Json>('reset_tracking_data'),
  logFrontendError: (message: string) => invoke<Json>('log_frontend_error', { message }),

  // library
  dashboard: () => invoke<Json>('get_dashboard'),
  games: () => invoke<GameEntry[]>('get_games'),
  titleDetail: (titleId: Id) => invoke<TitleDetail>('get_title_detail', { titleId }),
  titleSessions: (titleId: Id, offset: number, limit: number) =>
    invoke<SessionRecord[]>('get_title_sessions', { titleId, offset, limit }),
  timeline: (platform?: string | null, range?: string | null, before?: Json, limit?: number | null) =>
    invoke<Json>('get_timeline', { platform, range, before, limit }),
  settingsInfo: () => invoke<Json>('get_settings_info'),
  rescanGames: () => invoke<Json>('rescan_games'),
  refreshGameData: () => invoke<number>('refresh_game_data'),
  setGameIgnored: (appId: Id, ignored: boolean, platform?: string) =>
    invoke<Json>('set_game_ignored', { appId, ignored, platform: platform ?? 'steam' }),
  epicRescan: () => invoke<Json>('epic_rescan'),
  mergeTitles: (source: Id, target: Id) => invoke<Json>('merge_titles', { source, target }),
  splitTitleEntry: (platform: string, localId: Id) => invoke<Json>('split_title_entry', { platform, localId }),
  setPlayStatus: (titleId: Id, status: string | null) => invoke<Json>('set_play_status', { titleId, status }),
  platforms: () => invoke<PlatformsOverview>('get_platforms'),

  // sessions
  updateSession: (id: Id, startedAt: number, endedAt: number) =>
    invoke<SessionRecord>('update_session', { id, startedAt, endedAt }),
  deleteSession: (id: Id) => invoke<Json>('delete_session', { id }),
  addManualSession: (titleId: Id, platform: string | null | undefined, startedAt: number, endedAt: number) =>
    invoke<SessionRecord>('add_manual_session', { titleId, platform, startedAt, endedAt }),
  daySessions: (date: string) => invoke<SessionRecord[]>('get_day_sessions', { date }),

  // apps
  appsOverview: () => invoke<Json>('get_apps_overview'),
  setAppTracking: (enabled: boolean) => invoke<Json>('set_app_tracking', { enabled }),
  addTrackedApp: (exeName: string, name: string, mode: string) => invoke<Json>('add_tracked_app', { exeName, name, mode }),
  updateTrackedApp: (id: Id, name: string, mode: string, enabled: boolean) =>
    invoke<Json>('update_tracked_app', { id, name, mode, enabled }),
  deleteTrackedApp: (id: Id) => invoke<Json>('delete_tracked_app', { id }),
  appCandidates: () => invoke<Json>('get_app_candidates'),

  // clips
  clipsState: () => invoke<Json>('get_clips_state'),
  setClipsSettings: (settings: Record<string, unknown>) => invoke<Json>('set_clips_settings', settings),
  setClipsHotkey: (mods: number, vk: number) => invoke<Json>('set_clips_hotkey', { mods, vk }),
  clipsCaptureHotkey: (capturing: boolean) => invoke<Json>('clips_capture_hotkey', { capturing }),
  saveClip: () => invoke<Json>('save_clip'),
  clips: (titleId?: Id | null) => invoke<Json>('list_clips', { titleId: titleId ?? null }),
  deleteClip: (id: string | number) => invoke<Json>('delete_clip', { id }),
  revealClip: (id: string | number) => invoke<Json>('reveal_clip', { id }),
  openClipsFolder: () => invoke<Json>('open_clips_folder'),
  chooseClipsFolder: (reset?: boolean) => invoke<Json>('choose_clips_folder', { reset: reset ?? false }),

  // settings
  autostart: () => invoke<Json>('get_autostart'),
  setAutostart: (enabled: boolean) => invoke<Json>('set_autostart', { enabled }),
  setCloseToTray: (enabled: boolean) => invoke<Json>('set_close_to_tray', { enabled }),
  setAfkMinutes: (minutes: number) => invoke<Json>('set_afk_minutes', { minutes }),
  setOnlineMetadata: (enabled: boolean) => invoke<Json>('set_online_metadata', { enabled }),
  appLinks: () => invoke<Json>('get_app_links'),
  openWebsite: () => invoke<Json>('open_website'),
  openCommunity: () => invoke<Json>('open_community'),

  // analytics
  analytics: (range: string, start?: string | null, end?: string | null) => invoke<Json>('get_analytics', { range, start, end }),
  activityPattern: (days: number) => invoke<Json>('get_activity_pattern', { days }),
  wrapped: (period: string, start?: string | null, end?: string | null) => invoke<Json>('get_wrapped', { period, start, end }),
  exportImages: (images: unknown[]) => invoke<Json>('export_images', { images }),

  // Discord
  discordStatus: () => invoke<DiscordStatus>('get_discord_status'),
  setDiscordRpc: (enabled: boolean) => invoke<DiscordStatus>('set_discord_rpc', { enabled }),
  discordPresenceConfig: () => invoke<Json>('get_discord_presence_config'),
  setDiscordPresenceConfig: (config: Record<string, unknown>) => invoke<Json>('set_discord_presence_config', config),

  // crosshair
  crosshairState: () => invoke<Json>('get_crosshair_state'),
  setCrosshairEnabled: (enabled: boolean) => invoke<Json>('set_crosshair_enabled', { enabled }),
  setCrosshairVisible: (visible: boolean) => invoke<Json>('set_crosshair_visible', { visible }),
  setCrosshairConfig: (config: Record<string, unknown>) => invoke<Json>('set_crosshair_config', { config }),
  setCrosshairHotkey: (mods: number, vk: number) => invoke<Json>('set_crosshair_hotkey', { mods, vk }),
  crosshairCaptureHotkey: (capturing: boolean) => invoke<Json>('crosshair_capture_hotkey', { capturing }),
  setCrosshairMonitor: (monitor: Json) => invoke<Json>('set_crosshair_monitor', { monitor }),
  crosshairPopup: (open: boolean, blurred?: boolean) => invoke<Json>('crosshair_popup', { open, blurred: blurred ?? false }),
  openCrosshairStudio: () => invoke<Json>('open_crosshair_studio'),

  // PlayStation
  psnConnect: (npsso: string, consent: boolean) => invoke<Json>('psn_connect', { npsso, consent }),
  psnDisconnect: (deleteData: boolean) => invoke<Json>('psn_disconnect', { deleteData }),
  psnSync: () => invoke<Json>('psn_sync'),
  openPsnPage: (page: string) => invoke<Json>('open_psn_page', { page }),

  // update
  updateStatus: () => invoke<UpdateStatus>('get_update_status'),
  checkForUpdate: () => invoke<UpdateStatus>('check_for_update'),
  installUpdate: () => invoke<Json>('install_update'),
  setUpdateAutoCheck: (enabled: boolean) => invoke<UpdateStatus>('set_update_auto_check', { enabled }),
};

function withPayload<T>(event: string) {
  return (handler: (payload: T) => void): Promise<UnlistenFn> => listen<T>(event, (e) => handler(e.payload));
}

function notification(event: string) {
  return (handler: () => void): Promise<UnlistenFn> => listen(event, () => handler());
}

export const events = {
  onStatus: withPayload<TrackingStatus>('tracking-status'),
  onSessionsChanged: notification('sessions-changed'),
  onLibraryChanged: notification('library-changed'),
  onAppsChanged: notification('apps-changed'),
  onClipsState: withPayload<Json>('clips-state'),
  onClipsChanged: notification('clips-changed'),
  onClipsError: withPayload<string>('clips-error'),
  onUpdateStatus: withPayload<UpdateStatus>('update-status'),
  onUpdateProgress: withPayload<UpdateProgress>('update-progress'),
  onStartup: withPayload<StartupStatus>('startup-progress'),
  onDiscordStatus: withPayload<DiscordStatus>('discord-status'),
  onPsnStatus: withPayload<PsnStatus>('psn-status'),
  onCrosshair: withPayload<Json>('crosshair-state'),
  onNavigate: withPayload<string>('navigate'),
};

/** The text a page shows for a failed call. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return 'Unbekannter Fehler';
}
