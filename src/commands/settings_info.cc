/*
 * Gathers the settings page figures from three sources in turn. The Steam scan is read under its
 * own lock and copied out, the database is read through the reading connection, and the file
 * system is walked with no lock held. Every reader turns a failure into zero or none instead of an
 * error, so collect_settings_info always returns a filled SettingsInfo.
 */
#include "commands/settings_info.h"

#include <sys/stat.h>

#include <system_error>

#include "app/app_state.h"
#include "base/log.h"
#include "base/text_util.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "db/session_records.h"

namespace fs = std::filesystem;

std::optional<int64_t> file_mtime_unix(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Times before 1970 have negative seconds and are reported as none, like a missing file.
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

uint64_t directory_size(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  uint64_t total = 0;
  // An iteration error ends the walk and keeps the bytes counted so far. An entry whose status
  // cannot be read is skipped.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    std::error_code entry_ec;
    // symlink_status does not follow links, so a link is neither a directory nor a regular file
    // here and adds nothing.
    const fs::file_status status = entry.symlink_status(entry_ec);
    if (entry_ec) continue;
    if (fs::is_directory(status)) {
      // Recurses into each subdirectory. Errors inside it only lower its own share.
      total += directory_size(entry.path());
    } else if (fs::is_regular_file(status)) {
      const uintmax_t size = entry.file_size(entry_ec);
      if (!entry_ec) total += size;
    }
  }
  return total;
}

namespace {

std::optional<int64_t> stored_time(Database& db, const char* key) {
  auto read = meta_get(db, key);
  // A failed read and a missing key both give none. A stored value that does not parse is left to
  // parse_stored_i64.
  if (!read || !*read) return std::nullopt;
  return parse_stored_i64(**read);
}

struct LibraryCounts {
  int64_t metadata = 0;
  int64_t covers = 0;
  int64_t games = 0;
};

LibraryCounts library_counts(Database& db) {
  // One row holds three sub-counts. Metadata and covers only count rows that match a game in games
  // by platform and app id, so entries for games no longer in games are left out.
  auto stmt = db.prepare(
      "SELECT (SELECT COUNT(*) FROM game_metadata m JOIN games g ON g.platform = m.platform AND g.app_id = m.app_id "
      "WHERE m.store_name IS NOT NULL), "
      "(SELECT COUNT(*) FROM game_images i JOIN games g ON g.platform = i.platform AND g.app_id = i.app_id "
      "WHERE i.kind = 'cover' AND i.status = 'ok'), "
      "(SELECT COUNT(*) FROM games)");
  if (!stmt) return {};
  auto row = stmt->step();
  if (!row || !*row) return {};
  // Any failure, no row, or a column that is not an integer answers all three counts as 0.
  for (int col = 0; col < 3; ++col)
    if (sqlite3_column_type(stmt->handle(), col) != SQLITE_INTEGER) return {};
  return {stmt->int64(0), stmt->int64(1), stmt->int64(2)};
}

// Whether the sessions table answers at all.
AppResult<void> probe_sessions(Database& db) {
  auto stmt = db.prepare("SELECT count(*) FROM sessions");
  if (!stmt) return std::unexpected(stmt.error());
  // Only preparing and stepping must succeed. The count itself is ignored.
  if (auto row = stmt->step(); !row) return std::unexpected(row.error());
  return {};
}

uint64_t file_size_or_zero(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // A missing file or any error gives 0.
  return ec ? 0 : static_cast<uint64_t>(size);
}

}  // namespace

SettingsInfo collect_settings_info(AppState& state) {
  SettingsInfo info;
  std::vector<fs::path> folders;
  state.library.steam_scan.read([&](const SteamScan& scan) {
    if (scan.steam_path) info.steam_path = utf8_make_valid(scan.steam_path->string());
    folders = scan.libraries;
    for (const auto& folder : scan.libraries) {
      uint64_t games = 0;
      // Games are matched to a library by exact string equality of library_path and the folder's
      // text. The same folder written differently does not match.
      for (const auto& g : scan.games)
        if (g.library_path == folder.string()) ++games;
      info.libraries.push_back(SteamLibraryInfo{utf8_make_valid(folder.string()), false, games});
    }
    info.scan_warnings = scan.warnings;
  });
  // The steamapps check runs after the scan lock is released. Index i lines up because libraries
  // were appended in the order of the copied folders.
  for (size_t i = 0; i < folders.size(); ++i) {
    std::error_code ec;
    info.libraries[i].exists = fs::is_directory(folders[i] / "steamapps", ec);
  }

  // If the body does not assign them, the defaults stand: success and all-zero counts.
  AppResult<void> probe;
  LibraryCounts counts;
  with_read_db(state, [&](Database& db) {
    probe = probe_sessions(db);
    counts = library_counts(db);
    if (auto stored = count_sessions(db)) info.stored_sessions = *stored;
    info.last_scan_at = stored_time(db, meta_key::kLastScanAt);
    info.metadata_synced_at = stored_time(db, meta_key::kMetadataSyncedAt);
  });
  info.database_error = state.storage_note;
  // A storage note takes precedence. Only without one does a failed probe become the error.
  if (!info.database_error && !probe) info.database_error = probe.error().display();
  info.metadata_count = counts.metadata;
  info.cover_count = counts.covers;
  info.library_game_count = counts.games;

  const std::string& label = state.database_path;
  info.database_path = utf8_make_valid(label);
  // SQLite's in-memory name has no file, so its size is reported as 0.
  info.in_memory = label == ":memory:";
  info.database_size_bytes = info.in_memory ? 0 : file_size_or_zero(label);
  // The backup time is read beside the database, for example data/x.db gives
  // data/orrelin.backup.db. A bare name has no parent and leaves backup_at none.
  if (const fs::path parent = fs::path(label).parent_path(); !parent.empty())
    info.backup_at = file_mtime_unix(parent / "orrelin.backup.db");

  info.close_to_tray = state.close_to_tray.load();
  info.online_metadata = state.online_metadata.load();
  info.metadata_sync_running = state.metadata_refresh_running.load();
  info.image_cache_bytes = directory_size(state.image_dir);
  info.image_dir = utf8_make_valid(state.image_dir.string());
  info.tracking_paused = state.tracking_paused.load();
  info.afk_minutes = state.afk_minutes.load();
  if (auto p = log_target_path()) info.log_path = utf8_make_valid(p->string());
  return info;
}
