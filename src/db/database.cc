/*
 * Opens the one database file, or an in-memory one, configures each connection and runs the
 * start-up integrity step. open_database first lets restore_from_daily_backup replace a missing or
 * table-less file, then opens and configures the writer. run_integrity_step then checks that
 * writer, copies it before a schema upgrade, runs the migrations and optimize, and hands the daily
 * copy to DailyBackup when it is due. Every backup is written by VACUUM INTO to a ".tmp" file
 * beside its target, which move_into_place then puts in place. Failures reach the caller as German
 * Message errors.
 */
#include "db/database.h"

#include <cctype>
#include <fmt/format.h>
#include <vector>

#include "base/atomic_file.h"
#include "db/daily_backup.h"
#include "db/daily_restore.h"
#include "db/migrations.h"
#include "base/log.h"

namespace fs = std::filesystem;

namespace {

// Replaces only the last extension: "orrelin.backup.db" gives "orrelin.backup.tmp", the same name
// the daily copy's thread removes after a failed copy.
std::filesystem::path temporary_backup_path(const fs::path& target) {
  fs::path tmp = target;
  tmp.replace_extension("tmp");
  return tmp;
}

// Puts `sep` between the lines: {"a", "b"} with " · " gives "a · b", and an empty vector gives an
// empty string.
std::string join(const std::vector<std::string>& lines, std::string_view sep) {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += sep;
    out += line;
  }
  return out;
}

}  // namespace

AppResult<void> configure_database(Database& db) {
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
    if (auto r = db.exec(pragma); !r) return r;
  }
  // A statement that meets a locked database retries for up to 5,000 ms before it fails as busy.
  if (sqlite3_busy_timeout(db.handle(), 5000) != SQLITE_OK) return std::unexpected(db.last_error());
  return {};
}

void optimize_database(Database& db) {
  if (auto r = db.exec("PRAGMA optimize"); !r)
    log_warn(fmt::format("PRAGMA optimize fehlgeschlagen: {}", r.error().display()));
}

AppResult<Database> open_read_connection(const Database& writer) {
  // A null writer, or an empty file name (which SQLite gives for an in-memory database), yields an
  // empty Database rather than an error.
  const char* file = writer ? sqlite3_db_filename(writer.handle(), "main") : nullptr;
  if (!file || !*file) return Database();
  return open_read_connection(std::string(file));
}

AppResult<Database> open_existing_database(const std::string& file) {
  auto db = Database::open(file, Database::Missing::Fail);
  if (!db) return db;
  if (sqlite3_busy_timeout(db->handle(), 5000) != SQLITE_OK) return std::unexpected(db->last_error());
  return db;
}

AppResult<Database> open_read_connection(const std::string& file) {
  auto reader = open_existing_database(file);
  if (!reader) return reader;
  // Any write attempted through this connection fails, so a reader can never change the file.
  if (auto r = reader->exec("PRAGMA query_only = ON"); !r) return std::unexpected(r.error());
  return reader;
}

AppResult<OpenedDatabase> open_database(const DatabaseLocation& where) {
  if (where.in_memory()) {
    auto db = Database::open(":memory:");
    if (!db) return message_error(db.error().display());
    if (auto r = configure_database(*db); !r) return message_error(r.error().display());
    return OpenedDatabase{std::move(*db), "Temporär im Arbeitsspeicher. Sessions werden nicht dauerhaft gespeichert"};
  }

  auto fail = [](const AppError& e) {
    return message_error(fmt::format("Die Datenbank konnte nicht geöffnet werden: {}", e.display()));
  };
  const fs::path& file = *where.file;
  if (file.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec)
      return fail(
          AppError::database(fmt::format("Ordner {} nicht anlegbar: {}", file.parent_path().string(), ec.message())));
  }
  // Runs before the writer connection exists, because the restore may replace the file and remove
  // its -wal, -shm and -journal leftovers.
  const auto restored = restore_from_daily_backup(file);
  auto db = Database::open(file.string());
  if (!db) return fail(db.error());
  if (auto r = configure_database(*db); !r) return fail(r.error());
  // The restore's note follows the path, as in "<path> · Datenbank fehlte – aus der täglichen
  // Sicherung vom … wiederhergestellt".
  return OpenedDatabase{std::move(*db), restored ? file.string() + " · " + *restored : file.string()};
}

AppResult<void> check_integrity(Database& db, const fs::path& db_file) {
  auto cant_check = [](const AppError& e) {
    return message_error(fmt::format("Die Datenbank konnte nicht geprüft werden: {}", e.display()));
  };
  auto stmt = db.prepare("PRAGMA quick_check");
  if (!stmt) return cant_check(stmt.error());
  auto row = stmt->step();
  if (!row) return cant_check(row.error());
  if (!*row) return cant_check(AppError::database("quick_check lieferte keine Zeile"));
  // Only the first row is read. A sound database answers "ok", compared here without regard to
  // case; any other text is the first problem found and goes into the message.
  const std::string result = stmt->text(0);
  const bool ok = result.size() == 2 && std::tolower(static_cast<unsigned char>(result[0])) == 'o' &&
                  std::tolower(static_cast<unsigned char>(result[1])) == 'k';
  if (!ok)
    return message_error(
        fmt::format("Die Datenbank ist beschädigt ({}). Die Datei {} bleibt unverändert; eine Sicherung liegt, falls "
                    "vorhanden, als {} daneben.",
                    result, db_file.string(), kDailyBackupFileName));
  return {};
}

AppResult<void> backup_database(Database& db, const fs::path& target) {
  const fs::path tmp = temporary_backup_path(target);
  std::error_code ignored;
  // VACUUM INTO refuses an existing non-empty file, so a leftover from a copy cut short is cleared
  // first.
  fs::remove(tmp, ignored);

  auto stmt = db.prepare("VACUUM INTO ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, tmp.string());
  // When stop() interrupts the daily copy's connection, this run fails and the target keeps its
  // previous contents.
  if (auto r = stmt->run(); !r) return r;

  // The old target stays in place until the new copy is complete.
  if (auto placed = move_into_place(tmp, target); !placed)
    return db_error(fmt::format("Sicherung {} nicht speicherbar: {}", target.string(), placed.error().text));
  return {};
}

fs::path pre_upgrade_backup_path(const fs::path& data_dir) {
  // If CURRENT_SCHEMA_VERSION were 12, the copy would be "orrelin.pre-v12.db" in the data folder.
  return data_dir / fmt::format("orrelin.pre-v{}.db", CURRENT_SCHEMA_VERSION);
}

AppResult<std::optional<std::string>> backup_before_upgrade(Database& db, const fs::path& data_dir) {
  auto version = read_user_version(db);
  if (!version) return message_error(version.error().display());
  // No copy is made below version 1 or at the current version or above, because the ladder then
  // upgrades no existing schema.
  if (*version < 1 || *version >= CURRENT_SCHEMA_VERSION) return std::nullopt;
  const fs::path target = pre_upgrade_backup_path(data_dir);
  if (auto r = backup_database(db, target); !r)
    return message_error(fmt::format(
        "Sicherung vor der Aktualisierung fehlgeschlagen. Datenbank bleibt unverändert: {}", r.error().display()));
  return fmt::format("Sicherung {}", target.string());
}

AppResult<std::string> run_integrity_step(Database& db, const DatabaseLocation& where, int64_t now_unix,
                                          DailyBackup& daily, bool checked_early) {
  std::vector<std::string> lines;
  if (!where.in_memory()) {
    // checked_early skips only the check itself; the "Integrität in Ordnung" line is still added.
    if (!checked_early)
      if (auto r = check_integrity(db, *where.file); !r) return std::unexpected(r.error());
    lines.emplace_back("Integrität in Ordnung");
    auto backup = backup_before_upgrade(db, where.data_dir());
    if (!backup) return std::unexpected(backup.error());
    if (*backup) lines.push_back(**backup);
  }

  // Runs after the pre-upgrade copy, so that copy holds the old schema. The migrations run in
  // memory too.
  auto migrated = run_migrations(db);
  if (!migrated)
    return message_error(fmt::format("Die Datenbank konnte nicht aktualisiert werden: {}", migrated.error().display()));
  lines.push_back(*migrated);
  optimize_database(db);

  // Starts only after the migrations, so the daily copy holds the upgraded schema. The step does
  // not wait for the copy to finish.
  if (!where.in_memory() && daily_backup_due(where.data_dir(), now_unix)) {
    lines.emplace_back(daily.start(*where.file) ? "Tägliche Sicherung läuft im Hintergrund"
                                                : "Tägliche Sicherung fehlgeschlagen (siehe Protokoll)");
  }
  return join(lines, " · ");
}
