#include "commands/settings_info.h"

#include <sys/stat.h>

#include <mutex>
#include <system_error>

#include "app/app_info.h"
#include "app/app_state.h"
#include "commands/command_reply.h"
#include "commands/settings_replies.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "db/session_records.h"
#include "base/text_util.h"
#include "base/log.h"

namespace fs = std::filesystem;

std::optional<int64_t> file_mtime_unix(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

namespace {

std::optional<int64_t> stored_time(Database& db, const char* key) {
  auto read = meta_get(db, key);
  if (!read || !*read) return std::nullopt;
  return parse_stored_i64(**read);
}

struct LibraryCounts {
  int64_t metadata = 0;
  int64_t covers = 0;
  int64_t games = 0;
};

LibraryCounts library_counts(Database& db) {
  auto stmt = db.prepare(
      "SELECT (SELECT COUNT(*) FROM game_metadata m JOIN games g ON g.platform = m.platform AND g.app_id = m.app_id "
      "WHERE m.store_name IS NOT NULL), "
      "(SELECT COUNT(*) FROM game_images i JOIN games g ON g.platform = i.platform AND g.app_id = i.app_id "
      "WHERE i.kind = 'cover' AND i.status = 'ok'), "
      "(SELECT COUNT(*) FROM games)");
  if (!stmt) return {};
  auto row = stmt->step();
  if (!row || !*row) return {};
  for (int col = 0; col < 3; ++col)
    if (sqlite3_column_type(stmt->handle(), col) != SQLITE_INTEGER) return {};
  return {stmt->int64(0), stmt->int64(1), stmt->int64(2)};
}

uint64_t file_size_or_zero(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

}  // namespace

nlohmann::ordered_json settings_info(AppState& state) {
  return state.library.steam_scan.read([&state](const SteamScan& scan) {
    nlohmann::ordered_json libraries = nlohmann::ordered_json::array();
    for (const auto& folder : scan.libraries) {
      uint64_t games = 0;
      for (const auto& g : scan.games)
        if (g.library_path == folder.string()) ++games;
      std::error_code ec;
      nlohmann::ordered_json lib;
      lib["path"] = utf8_make_valid(folder.string());
      lib["exists"] = fs::is_directory(folder / "steamapps", ec);
      lib["gameCount"] = games;
      libraries.push_back(std::move(lib));
    }

    std::lock_guard db_lock(state.db_mutex);
    auto probe = [&state]() -> std::optional<AppError> {
      auto stmt = state.db.prepare("SELECT count(*) FROM sessions");
      if (!stmt) return stmt.error();
      auto row = stmt->step();
      if (!row) return row.error();
      return std::nullopt;
    }();
    const LibraryCounts counts = library_counts(state.db);

    std::optional<std::string> database_error = state.storage_note;
    if (!database_error && probe) database_error = probe->display();

    const auto stored = count_sessions(state.db);
    const std::string& label = state.database_path;
    const bool in_memory = label == ":memory:";

    std::optional<int64_t> backup_at;
    if (const fs::path parent = fs::path(label).parent_path(); !parent.empty())
      backup_at = file_mtime_unix(parent / "orrelin.backup.db");

    std::optional<std::string> log_path;
    if (auto p = log_target_path()) log_path = utf8_make_valid(p->string());

    nlohmann::ordered_json out;
    out["steamPath"] =
        scan.steam_path ? nlohmann::ordered_json(utf8_make_valid(scan.steam_path->string())) : nullptr;
    out["libraries"] = std::move(libraries);
    out["pollIntervalSeconds"] = 3;
    out["databasePath"] = utf8_make_valid(label);
    out["databaseOk"] = !database_error.has_value();
    out["databaseError"] = opt_json(database_error);
    out["databaseSizeBytes"] = in_memory ? 0 : file_size_or_zero(label);
    out["storedSessions"] = stored ? *stored : 0;
    out["scanWarnings"] = scan.warnings;
    out["lastScanAt"] = opt_json(stored_time(state.db, meta_key::kLastScanAt));
    out["closeToTray"] = state.close_to_tray.load();
    out["onlineMetadata"] = state.online_metadata.load();
    out["metadataSyncRunning"] = state.metadata_refresh_running.load();
    out["metadataCount"] = counts.metadata;
    out["coverCount"] = counts.covers;
    out["libraryGameCount"] = counts.games;
    out["imageCacheBytes"] = directory_size(state.image_dir);
    out["metadataSyncedAt"] = opt_json(stored_time(state.db, meta_key::kMetadataSyncedAt));
    out["appVersion"] = std::string(kAppVersion);
    out["imageDir"] = utf8_make_valid(state.image_dir.string());
    out["trackingPaused"] = state.tracking_paused.load();
    out["afkMinutes"] = state.afk_minutes.load();
    out["inMemory"] = in_memory;
    out["logPath"] = opt_json(log_path);
    out["backupAt"] = opt_json(backup_at);
    return out;
  });
}
