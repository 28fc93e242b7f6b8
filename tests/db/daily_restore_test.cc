/*
 * Checks how start-up rebuilds a lost or empty database from the daily copy. The fixture builds a
 * data folder holding a migrated database with one session and some filler rows, takes the daily
 * copy with backup_database, and installs the log. Each test then deletes or replaces the database
 * file and calls open_database. It checks the detail text, the log line and the copy, and uses
 * run_integrity_step to check the restored rows. A missing or table-less database is restored, a
 * file with tables or one that is not a database is left alone, an unusable copy is set aside for
 * an empty start, and a first start with no copy does nothing special.
 */
#include "db/daily_restore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "base/log.h"
#include "db/daily_backup.h"
#include "db/database.h"
#include "db/migrations.h"
#include "support/session_rows.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Fixed current time handed to run_integrity_step, so whether the daily copy is due never depends
// on the real clock.
constexpr int64_t kNow = 1'700'000'000;

// Returns the file's inode so a test can tell a file left in place from one replaced by a restore;
// a failed stat fails the test and returns the zeroed field.
ino_t inode_of(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  return st.st_ino;
}

// A data folder whose database holds one finished session of an hour and whose daily copy was
// taken from it; the database file itself is closed again.
class DailyRestore : public ::testing::Test {
 protected:
  // The log is installed first so that open_database's messages reach the file log_text reads. The
  // copy is taken last so it holds both the session and the filler rows.
  void SetUp() override {
    log_install(dir_ / "orrelin.log");
    auto opened = open_database(where_);
    ASSERT_TRUE(opened) << opened.error().display();
    Database& db = opened->db;
    ASSERT_TRUE(run_migrations(db));
    ASSERT_TRUE(db.exec(
        "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, "
        "status) VALUES ('steam', 620, 'Portal 2', 1000, 4600, 4600, 3600, 'completed')"));
    // Enough pages that a cut-off copy loses some of them.
    ASSERT_TRUE(db.exec("CREATE TABLE filler (v TEXT)"));
    // Each row stores hex(randomblob(100)), which is 200 characters, so 300 rows add about 60 KB
    // of pages that a cut-off copy can lose.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(db.exec("INSERT INTO filler VALUES (hex(randomblob(100)))"));
    ASSERT_TRUE(backup_database(db, backup_));
  }
  void TearDown() override { log_uninstall(); }

  // Removes the database with everything SQLite keeps beside it.
  void lose_database() {
    // The empty suffix removes the database file itself; "-wal" and "-shm" are SQLite's
    // write-ahead log and shared-memory files, removed so nothing of the old database is left for
    // the next open; fs::remove on a missing file just returns false.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db_file_.string() + suffix);
  }

  std::string log_text() const { return read_file(dir_ / "orrelin.log"); }

  TempDir dir_;
  fs::path data_ = dir_ / "data";
  fs::path db_file_ = data_ / kDatabaseFileName;
  fs::path backup_ = data_ / kDailyBackupFileName;
  fs::path aside_ = data_ / kUnusableBackupFileName;
  // Members initialize in declaration order, so dir_ exists before every path built from it.
  DatabaseLocation where_{db_file_};
};

TEST_F(DailyRestore, MissingOrEmptyDatabaseStartsFromTheDailyCopy) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& db_file)> lose;
    const char* state;
  };
  // state is the word expected in both the detail and the log: "fehlte" for the missing cases and
  // "war leer" for a zero-byte file or a database with no tables.
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, "fehlte"},
      {"missing, with the write-ahead log of another database left beside it",
       [](const fs::path& db_file) {
         // What a crash leaves when the database was deleted under a running program.
         const fs::path other = db_file.parent_path() / "other.db";
         // With wal_autocheckpoint at 0 the intruder table stays in the other database's log, and
         // copying that log beside the missing file checks that the restore does not replay it.
         auto db = Database::open(other.string());
         ASSERT_TRUE(
             db->exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                      "CREATE TABLE intruder (v); INSERT INTO intruder VALUES (1)"));
         fs::copy_file(other.string() + "-wal", db_file.string() + "-wal");
       },
       "fehlte"},
      {"zero bytes", [](const fs::path& db_file) { write_file(db_file, ""); }, "war leer"},
      {"a database without tables",
       [](const fs::path& db_file) {
         auto db = Database::open(db_file.string());
         // Creating and dropping a table leaves a valid SQLite file with no tables, which
         // open_database treats as empty.
         ASSERT_TRUE(db->exec("CREATE TABLE gone (v); DROP TABLE gone;"));
       },
       "war leer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Read inside the loop because the integrity step at the end of each round may write a new
    // daily copy.
    const std::string copy_before = read_file(backup_);  // each round's integrity step renews it
    lose_database();
    c.lose(db_file_);

    auto opened = open_database(where_);
    ASSERT_TRUE(opened) << opened.error().display();
    // The expected detail is the path, " · ", this note and a date, then " wiederhergestellt";
    // only the start and the end are compared, so the date is not checked.
    const std::string note = std::string("Datenbank ") + c.state + " – aus der täglichen Sicherung vom ";
    EXPECT_TRUE(opened->detail.starts_with(db_file_.string() + " · " + note)) << opened->detail;
    EXPECT_TRUE(opened->detail.ends_with(" wiederhergestellt")) << opened->detail;
    EXPECT_TRUE(read_file(backup_) == copy_before) << "the daily copy is only read";
    EXPECT_NE(
        log_text().find("INFO  Datenbank " + db_file_.string() + " " + c.state + " – aus der täglichen Sicherung vom "),
        std::string::npos);

    DailyBackup daily;
    auto step = run_integrity_step(opened->db, where_, kNow, daily);
    // wait_idle lets the background daily copy finish before the next round reads backup_ again.
    ASSERT_TRUE(daily.wait_idle(std::chrono::seconds(30)));
    ASSERT_TRUE(step) << step.error().display();
    auto sessions = all_sessions(opened->db);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].duration_seconds, 3600);
    auto intruder = opened->db.prepare("SELECT 1 FROM sqlite_master WHERE name = 'intruder'");
    // The intruder table exists only in the foreign log, so finding it would show that log was
    // applied to the restored file.
    EXPECT_FALSE(intruder->step().value()) << "a stale log was replayed into the copy";
    EXPECT_FALSE(fs::exists(data_ / "orrelin.restore.tmp"));
  }
}

TEST_F(DailyRestore, ADatabaseWithTablesOrNotOursIsNeverReplaced) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& db_file)> put;
  };
  const Case cases[] = {
      {"schema without sessions",
       [](const fs::path& db_file) {
         auto db = Database::open(db_file.string());
         ASSERT_TRUE(run_migrations(*db));
       }},
      {"not a database at all", [](const fs::path& db_file) { write_file(db_file, std::string(5000, 'z')); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lose_database();
    c.put(db_file_);
    const auto inode = inode_of(db_file_);
    {
      auto opened = open_database(where_);
      // For the file that is not a database, open_database may fail. Only when it succeeds are the
      // plain path detail, with no restore note, and the empty sessions checked.
      if (opened) {
        EXPECT_EQ(opened->detail, db_file_.string());
        EXPECT_TRUE(all_sessions(opened->db).empty());
      }
    }
    EXPECT_EQ(inode_of(db_file_), inode);
    EXPECT_TRUE(fs::exists(backup_));
  }

  // A link whose target is gone (say, an unmounted drive) stays a link.
  lose_database();
  // The target folder does not exist, so this is a dangling link in place of the database file.
  fs::create_symlink(dir_ / "elsewhere" / "orrelin.db", db_file_);
  // nullopt means nothing was restored; the link keeps its place and no restore line is logged.
  EXPECT_EQ(restore_from_daily_backup(db_file_), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(db_file_)));
  EXPECT_EQ(log_text().find("wiederhergestellt"), std::string::npos);
}

TEST_F(DailyRestore, AnUnusableCopyIsKeptAsideAndTheStartGoesOnEmpty) {
  // The fixture's copy; each case below is derived from it, and its length sets the size of the
  // scrambled case.
  const std::string good = read_file(backup_);
  struct Case {
    const char* what;
    std::string copy;
  };
  const Case cases[] = {
      {"cut off in the middle", good.substr(0, good.size() / 2)},
      {"scrambled", std::string(good.size(), '\x5a')},
      {"zero bytes", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lose_database();
    fs::remove(aside_);
    write_file(backup_, c.copy);

    auto opened = open_database(where_);
    ASSERT_TRUE(opened) << opened.error().display();
    EXPECT_NE(opened->detail.find(" · Datenbank fehlte – tägliche Sicherung vom "), std::string::npos)
        << opened->detail;
    EXPECT_NE(opened->detail.find(" nicht verwendbar ("), std::string::npos) << opened->detail;
    // The detail names the path the unusable copy was moved to.
    EXPECT_TRUE(opened->detail.ends_with("), neue leere Datenbank · Sicherung als " + aside_.string() + " aufbewahrt"))
        << opened->detail;
    EXPECT_NE(log_text().find("WARN  Datenbank " + db_file_.string() + " fehlte, die tägliche Sicherung vom "),
              std::string::npos);
    // The unusable copy is kept aside byte for byte, including the zero-byte one.
    EXPECT_TRUE(read_file(aside_) == c.copy);
    EXPECT_FALSE(fs::exists(data_ / "orrelin.restore.tmp"));

    DailyBackup daily;
    auto step = run_integrity_step(opened->db, where_, kNow, daily);
    ASSERT_TRUE(daily.wait_idle(std::chrono::seconds(30)));
    ASSERT_TRUE(step) << step.error().display();
    EXPECT_TRUE(all_sessions(opened->db).empty());
    // The step's new daily copy goes to backup_, so the set-aside file still holds this round's
    // bad copy.
    EXPECT_TRUE(read_file(aside_) == c.copy) << "the next daily copy leaves it alone";
  }
}

// With no daily copy there is nothing to restore: no file is created, and open_database then
// reports only the path.
TEST(DailyRestoreWithoutCopy, FirstStartIsPlain) {
  TempDir dir;
  EXPECT_EQ(restore_from_daily_backup(dir / kDatabaseFileName), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / kDatabaseFileName));
  auto opened = open_database(DatabaseLocation{dir / kDatabaseFileName});
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->detail, (dir / kDatabaseFileName).string());
}

}  // namespace
