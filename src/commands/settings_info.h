#pragma once
// "get_settings_info": the settings page's overview of the library scan, the database, the
// image cache, the switches and the log. Never fails: what cannot be read becomes 0 or null.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct AppState;

struct SteamLibraryInfo {
  std::string path;
  bool exists = false;  // its "steamapps" folder is there
  uint64_t game_count = 0;
};

struct SettingsInfo {
  std::optional<std::string> steam_path;
  std::vector<SteamLibraryInfo> libraries;
  std::string database_path;
  std::optional<std::string> database_error;  // none: the database answers
  uint64_t database_size_bytes = 0;
  int64_t stored_sessions = 0;
  std::vector<std::string> scan_warnings;
  std::optional<int64_t> last_scan_at;
  bool close_to_tray = false;
  bool online_metadata = false;
  bool metadata_sync_running = false;
  int64_t metadata_count = 0;
  int64_t cover_count = 0;
  int64_t library_game_count = 0;
  uint64_t image_cache_bytes = 0;
  std::optional<int64_t> metadata_synced_at;
  std::string image_dir;
  bool tracking_paused = false;
  uint32_t afk_minutes = 0;
  bool in_memory = false;
  std::optional<std::string> log_path;
  std::optional<int64_t> backup_at;
};

// Blocking (folder walk, files): copies the scan under its lock, reads the database through the
// reading connection, then walks the image cache holding no lock.
SettingsInfo collect_settings_info(AppState& state);

// Unix seconds of the file's last change; none when it is missing or older than 1970.
std::optional<int64_t> file_mtime_unix(const std::filesystem::path& path);

// Bytes of the regular files below `folder`. Symbolic links are neither entered nor counted;
// whatever cannot be read counts 0. Never fails.
uint64_t directory_size(const std::filesystem::path& folder);
