#pragma once
// Opening, configuring, checking and backing up the one database file. The two start-up steps
// "database" and "integrity" report a detail text on success and a German failure text.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "db/sqlite.h"

class DailyBackup;

inline constexpr const char* kDatabaseFileName = "orrelin.db";
inline constexpr const char* kDailyBackupFileName = "orrelin.backup.db";
inline constexpr int64_t kDailyBackupSeconds = 86'400;

// Where the database lives; no file means the in-memory mode that keeps nothing.
struct DatabaseLocation {
  std::optional<std::filesystem::path> file;
  bool in_memory() const { return !file.has_value(); }
  std::filesystem::path data_dir() const { return file ? file->parent_path() : std::filesystem::path(); }
};

struct OpenedDatabase {
  Database db;
  std::string detail;
};

// Step "database". A missing or table-less file beside the daily copy starts from that copy
// (db/daily_restore.h); the detail then says so. Failures are the step's German failure text
// (a Message error).
AppResult<OpenedDatabase> open_database(const DatabaseLocation& where);
AppResult<void> configure_database(Database& db);
// "PRAGMA optimize": lets SQLite gather the statistics its plans would profit from, after the
// schema ladder and at shutdown. A failure is logged, never an error for the caller.
void optimize_database(Database& db);
// A second, query-only connection to the file `writer` has open, for reads that must not wait for
// the writer (WAL). An empty Database when `writer` has no file (in memory).
AppResult<Database> open_read_connection(const Database& writer);
// The same on a file path.
AppResult<Database> open_read_connection(const std::string& file);
// Another connection to an existing database file, never creating it (a connection opened after
// the file was deleted must not leave an empty one in its place); busy time-out 5,000 ms.
AppResult<Database> open_existing_database(const std::string& file);

// Step "integrity": quick check, pre-upgrade copy, schema ladder, and the start of the daily copy
// when it is due (it runs on through `daily`, db/daily_backup.h; the step does not wait for it).
// `checked_early`: the quick check already passed on this very file, unchanged since
// (db/early_integrity_check.h), and is not run again. The step's detail line, or its German
// failure text (a Message error).
AppResult<std::string> run_integrity_step(Database& db, const DatabaseLocation& where, int64_t now_unix,
                                          DailyBackup& daily, bool checked_early = false);

// The pieces of the integrity step, each usable on its own.
AppResult<void> check_integrity(Database& db, const std::filesystem::path& db_file);
AppResult<void> backup_database(Database& db, const std::filesystem::path& target);
// Returns the detail line to add, if any.
AppResult<std::optional<std::string>> backup_before_upgrade(Database& db, const std::filesystem::path& data_dir);

std::filesystem::path pre_upgrade_backup_path(const std::filesystem::path& data_dir);
