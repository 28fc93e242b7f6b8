/*
 * Names the keys under which settings are kept in the meta table. The trailing notes give each
 * setting's default or its allowed values.
 */
#pragma once
// Keys of the settings store.
namespace meta_key {
// A default on or off holds only when the reader passes the matching `default_on` to
// `meta_get_bool`, because a missing row stores nothing.
inline constexpr const char* kCloseToTray = "close_to_tray";       // default on
inline constexpr const char* kOnlineMetadata = "online_metadata";  // default on
inline constexpr const char* kTrackingPaused = "tracking_paused";  // default off
// Read through `meta_decode_afk_minutes`, so a stored "20" acts as 0.
inline constexpr const char* kAfkMinutes = "afk_minutes";          // 10/15/30/60, else off
inline constexpr const char* kAppTracking = "app_tracking";        // default off
// Time values are kept as text, like every other value in this store.
inline constexpr const char* kCleanExitAt = "clean_exit_at";
inline constexpr const char* kLastScanAt = "last_scan_at";
inline constexpr const char* kMetadataSyncedAt = "metadata_synced_at";
inline constexpr const char* kMetadataStoreUrl = "metadata_store_url";  // https base, default the Steam store
inline constexpr const char* kMetadataCdnUrl = "metadata_cdn_url";      // https base, default the Steam CDN
inline constexpr const char* kUpdateAutoCheck = "update_auto_check";    // default on
inline constexpr const char* kDiscordRpc = "discord_rpc";               // default on
inline constexpr const char* kDiscordStats = "discord_stats";           // default on
inline constexpr const char* kDiscordApps = "discord_apps";             // default off
inline constexpr const char* kClipsEnabled = "clips_enabled";
inline constexpr const char* kClipsSeconds = "clips_seconds";
inline constexpr const char* kClipsFps = "clips_fps";
inline constexpr const char* kClipsQuality = "clips_quality";
inline constexpr const char* kClipsAudio = "clips_audio";
inline constexpr const char* kClipsToasts = "clips_toasts";
inline constexpr const char* kClipsNoOverlap = "clips_no_overlap";
inline constexpr const char* kClipsDir = "clips_dir";
inline constexpr const char* kClipsHotkey = "clips_hotkey";
inline constexpr const char* kCrosshairEnabled = "crosshair_enabled";
inline constexpr const char* kCrosshairVisible = "crosshair_visible";
inline constexpr const char* kCrosshairMonitor = "crosshair_monitor";
inline constexpr const char* kCrosshairHotkey = "crosshair_hotkey";
inline constexpr const char* kCrosshairConfig = "crosshair_config";
}  // namespace meta_key
