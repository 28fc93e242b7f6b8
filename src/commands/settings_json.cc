/*
 * Turns the settings structures into the objects the pages read, one key at a time. ordered_json
 * keeps the keys in the order they are set.
 */
#include "commands/settings_json.h"

#include "app/app_info.h"
#include "app/app_links.h"
#include "commands/command_reply.h"

nlohmann::ordered_json serialize_autostart_state(const AutostartState& state) {
  nlohmann::ordered_json out;
  out["enabled"] = state.enabled;
  out["pointsElsewhere"] = state.points_elsewhere;
  return out;
}

nlohmann::ordered_json serialize_settings_info(const SettingsInfo& info) {
  nlohmann::ordered_json libraries = nlohmann::ordered_json::array();
  for (const auto& library : info.libraries) {
    nlohmann::ordered_json lib;
    lib["path"] = library.path;
    lib["exists"] = library.exists;
    lib["gameCount"] = library.game_count;
    libraries.push_back(std::move(lib));
  }
  nlohmann::ordered_json out;
  out["steamPath"] = opt_json(info.steam_path);
  out["libraries"] = std::move(libraries);
  // This is a fixed figure, not one read from the tracker.
  out["pollIntervalSeconds"] = 3;
  out["databasePath"] = info.database_path;
  // databaseOk and databaseError come from the same optional, so databaseOk is true exactly when
  // there is no error.
  out["databaseOk"] = !info.database_error.has_value();
  out["databaseError"] = opt_json(info.database_error);
  out["databaseSizeBytes"] = info.database_size_bytes;
  out["storedSessions"] = info.stored_sessions;
  out["scanWarnings"] = info.scan_warnings;
  out["lastScanAt"] = opt_json(info.last_scan_at);
  out["closeToTray"] = info.close_to_tray;
  out["onlineMetadata"] = info.online_metadata;
  out["metadataSyncRunning"] = info.metadata_sync_running;
  out["metadataCount"] = info.metadata_count;
  out["coverCount"] = info.cover_count;
  out["libraryGameCount"] = info.library_game_count;
  out["imageCacheBytes"] = info.image_cache_bytes;
  out["metadataSyncedAt"] = opt_json(info.metadata_synced_at);
  // The version comes from the build constant, not from SettingsInfo.
  out["appVersion"] = std::string(kAppVersion);
  out["imageDir"] = info.image_dir;
  out["trackingPaused"] = info.tracking_paused;
  out["afkMinutes"] = info.afk_minutes;
  out["inMemory"] = info.in_memory;
  out["logPath"] = opt_json(info.log_path);
  out["backupAt"] = opt_json(info.backup_at);
  return out;
}

nlohmann::ordered_json serialize_app_links() {
  nlohmann::ordered_json out;
  // Both links are read at call time and go through opt_json. The label is always written.
  out["websiteUrl"] = opt_json(configured_website_url());
  out["websiteLabel"] = std::string(kWebsiteLabel);
  out["communityUrl"] = opt_json(configured_community_url());
  return out;
}
