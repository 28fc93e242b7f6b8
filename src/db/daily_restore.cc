#include "db/daily_restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <expected>
#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/log.h"
#include "db/database.h"

namespace fs = std::filesystem;

namespace {

enum class Found { Missing, Empty, Other };

// "Other" is a database with tables and everything not ours to judge here (a link, a folder, a
// file SQLite cannot read): opening and the integrity check report those.
Found inspect(const fs::path& db_file) {
  std::error_code ec;
  const auto st = fs::symlink_status(db_file, ec);
  if (st.type() == fs::file_type::not_found) return Found::Missing;
  if (st.type() != fs::file_type::regular) return Found::Other;
  // Through SQLite, not by size: a zero-byte file may have its pages in a write-ahead log.
  auto db = Database::open(db_file.string());
  if (!db) return Found::Other;
  auto count = db->prepare("SELECT count(*) FROM sqlite_master");
  if (!count) return Found::Other;
  auto row = count->step();
  if (!row || !*row) return Found::Other;
  return count->int64(0) == 0 ? Found::Empty : Found::Other;
}

std::string modified_text(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return "?";
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y, %H:%M", &local);
  return text;
}

bool sync_path(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Copies the daily copy to `tmp` and checks the copy, so the copy itself is never opened for
// writing; the reason when it cannot serve.
AppResult<void> prepare_copy(const fs::path& backup, const fs::path& tmp) {
  std::error_code ec;
  fs::remove(tmp, ec);
  fs::copy_file(backup, tmp, ec);
  if (ec) return io_error("nicht kopierbar: " + ec.message());
  {
    auto db = Database::open(tmp.string());
    if (!db) return std::unexpected(db.error());
    auto check = db->prepare("PRAGMA quick_check");
    if (!check) return std::unexpected(check.error());
    auto row = check->step();
    if (!row) return std::unexpected(row.error());
    const std::string result = *row ? check->text(0) : std::string();
    if (result.size() != 2 || std::tolower(static_cast<unsigned char>(result[0])) != 'o' ||
        std::tolower(static_cast<unsigned char>(result[1])) != 'k')
      return corrupt_error("beschädigt: " + result);
    auto tables = db->prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    if (!tables) return std::unexpected(tables.error());
    auto counted = tables->step();
    if (!counted) return std::unexpected(counted.error());
    if (!*counted || tables->int64(0) == 0) return corrupt_error("enthält keine Tabellen");
  }
  if (!sync_path(tmp, O_RDONLY)) return io_error("Kopie nicht auf die Platte schreibbar");
  return {};
}

}  // namespace

std::optional<std::string> restore_from_daily_backup(const fs::path& db_file) {
  const fs::path dir = db_file.parent_path();
  const fs::path backup = dir / kDailyBackupFileName;
  std::error_code ec;
  if (fs::symlink_status(backup, ec).type() != fs::file_type::regular) return std::nullopt;
  const Found found = inspect(db_file);
  if (found == Found::Other) return std::nullopt;

  const std::string state = found == Found::Missing ? "fehlte" : "war leer";
  const std::string when = modified_text(backup);
  const fs::path tmp = dir / "orrelin.restore.tmp";
  auto ready = prepare_copy(backup, tmp);
  if (ready) {
    // Leftovers of the lost database would be replayed into the copy on opening.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(db_file.string() + suffix, ec);
    if (auto placed = move_into_place(tmp, db_file); !placed)
      ready = io_error("nicht an ihren Platz zu bringen: " + placed.error().text);
  }
  if (ready) {
    log_info(fmt::format("Datenbank {} {} – aus der täglichen Sicherung vom {} wiederhergestellt", db_file.string(),
                         state, when));
    return fmt::format("Datenbank {} – aus der täglichen Sicherung vom {} wiederhergestellt", state, when);
  }

  fs::remove(tmp, ec);
  // Kept out of the way of the next daily copy, which would otherwise replace it.
  const fs::path aside = dir / kUnusableBackupFileName;
  std::error_code moved;
  fs::rename(backup, aside, moved);
  const std::string kept =
      moved ? "Sicherung bleibt als " + backup.string() : "Sicherung als " + aside.string() + " aufbewahrt";
  log_warn(
      fmt::format("Datenbank {} {}, die tägliche Sicherung vom {} ist nicht verwendbar ({}) – {}; weiter "
                  "mit einer leeren Datenbank",
                  db_file.string(), state, when, ready.error().display(), kept));
  return fmt::format("Datenbank {} – tägliche Sicherung vom {} nicht verwendbar ({}), neue leere Datenbank · {}", state,
                     when, ready.error().display(), kept);
}
