#include "db/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>

#include "db/daily_backup.h"
#include "db/migrations.h"
#include "base/log.h"
#include "support/fake_app.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Fixed current time; daily_backup_due compares the copy's modification time against it.
constexpr int64_t kNow = 1'700'000'000;

// Returns column 0 of the first row; a failed prepare or an empty result fails the test.
int64_t query_int(Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt && stmt->step().value_or(false)) << sql;
  return stmt->int64(0);
}

// Sets both access and modification time to t seconds, used to age the daily copy for
// daily_backup_due.
void set_mtime(const fs::path& file, int64_t t) {
  struct utimbuf times {
    static_cast<time_t>(t), static_cast<time_t>(t)
  };
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

// Upper bound for wait_idle on a background copy before the test gives up.
constexpr std::chrono::seconds kCopyWait{30};

class DatabaseFileTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so a copy still running finishes before daily_ and then
  // dir_, the folder it writes into, go away.
  ~DatabaseFileTest() override { daily_.wait_idle(kCopyWait); }
  TempDir dir_;
  DailyBackup daily_;
  // Two levels below the temporary folder, so open_database must create the missing folders
  // itself.
  fs::path data_ = dir_ / "data" / "nested";
  DatabaseLocation where_{data_ / kDatabaseFileName};
};

TEST_F(DatabaseFileTest, FirstStartCreatesFolderSchemaAndDailyCopy) {
  auto opened = open_database(where_);
  ASSERT_TRUE(opened) << opened.error().display();
  // A plain open with nothing restored reports only the file path.
  EXPECT_EQ(opened->detail, where_.file->string());

  Database& db = opened->db;
  {
    auto journal = db.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(journal->step().value());
    EXPECT_EQ(journal->text(0), "wal");
  }
  // synchronous 1 is SQLite's NORMAL level and busy_timeout is in milliseconds, so a locked file
  // is retried for 5 s.
  EXPECT_EQ(query_int(db, "PRAGMA synchronous"), 1);
  EXPECT_EQ(query_int(db, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(query_int(db, "PRAGMA busy_timeout"), 5000);

  // On a new file the step creates schema version 13, finds no daily copy and starts one.
  auto step = run_integrity_step(db, where_, kNow, daily_);
  ASSERT_TRUE(step) << step.error().display();
  EXPECT_EQ(*step,
            "Integrität in Ordnung · Neue Datenbank mit Schemaversion 13 angelegt · Tägliche Sicherung "
            "läuft im Hintergrund");
  ASSERT_TRUE(daily_.wait_idle(kCopyWait));
  EXPECT_TRUE(fs::exists(data_ / kDailyBackupFileName));
  // A new database is not upgraded, so no pre-upgrade copy is written, and the finished copy
  // leaves no temporary file.
  EXPECT_FALSE(fs::exists(pre_upgrade_backup_path(data_)));
  EXPECT_FALSE(fs::exists(data_ / "orrelin.backup.tmp"));
}

TEST_F(DatabaseFileTest, UpgradeTakesPreUpgradeCopyOfTheOldVersion) {
  {
    auto opened = open_database(where_);
    ASSERT_TRUE(opened);
    // Blocks 1 to 8 only, leaving the file at schema version 8 for the upgrade below.
    for (int block = 1; block <= 8; ++block) ASSERT_TRUE(run_migration_block(opened->db, block));
  }
  // A stale pre-upgrade file is already there; the step must overwrite it with a copy of version
  // 8.
  write_file(pre_upgrade_backup_path(data_), "an older copy");
  auto opened = open_database(where_);
  auto step = run_integrity_step(opened->db, where_, kNow, daily_);
  ASSERT_TRUE(step) << step.error().display();
  EXPECT_EQ(*step, "Integrität in Ordnung · Sicherung " + pre_upgrade_backup_path(data_).string() +
                       " · Schema von Version 8 auf 13 aktualisiert · Tägliche Sicherung läuft im Hintergrund");
  ASSERT_TRUE(daily_.wait_idle(kCopyWait));
  auto daily_copy = Database::open((data_ / kDailyBackupFileName).string());
  ASSERT_TRUE(daily_copy);
  // The daily copy holds 13 and the pre-upgrade copy 8, which shows the pre-upgrade copy is taken
  // before the migrations and the daily one after them.
  EXPECT_EQ(read_user_version(*daily_copy).value(), CURRENT_SCHEMA_VERSION)
      << "the daily copy is taken after the upgrade";

  auto copy = Database::open(pre_upgrade_backup_path(data_).string());
  ASSERT_TRUE(copy);
  EXPECT_EQ(read_user_version(*copy).value(), 8);
}

TEST_F(DatabaseFileTest, DailyCopyIsDueWhenMissingADayOldOrFromTheFuture) {
  auto opened = open_database(where_);
  ASSERT_TRUE(opened);
  const fs::path backup = data_ / kDailyBackupFileName;
  EXPECT_TRUE(daily_backup_due(data_, kNow)) << "missing";
  write_file(backup, "old copy");
  const struct {
    int64_t modified;
    bool due;
  } cases[] = {
      {kNow - 86'399, false}, {kNow, false}, {kNow - 86'400, true}, {kNow - 10 * 86'400, true}, {kNow + 3600, true},
  };
  for (const auto& c : cases) {
    set_mtime(backup, c.modified);
    EXPECT_EQ(daily_backup_due(data_, kNow), c.due) << "modified " << kNow - c.modified << " s ago";
  }

  // Not due: the step neither starts a copy nor says anything about it.
  set_mtime(backup, kNow - 86'399);
  auto step = run_integrity_step(opened->db, where_, kNow, daily_);
  ASSERT_TRUE(step) << step.error().display();
  EXPECT_EQ(*step, "Integrität in Ordnung · Neue Datenbank mit Schemaversion 13 angelegt");
  // No copy was handed to a thread, and the old file is untouched.
  EXPECT_FALSE(daily_.running());
  EXPECT_EQ(read_file(backup), "old copy");
}

TEST_F(DatabaseFileTest, StaleTemporaryFileDoesNotBlockTheCopy) {
  auto opened = open_database(where_);
  ASSERT_TRUE(run_migrations(opened->db));
  // The leftover temporary file must be overwritten rather than stop backup_database, and it is
  // gone afterwards.
  write_file(data_ / "orrelin.backup.tmp", "left by an interrupted copy");
  ASSERT_TRUE(backup_database(opened->db, data_ / kDailyBackupFileName));
  EXPECT_FALSE(fs::exists(data_ / "orrelin.backup.tmp"));
  auto copy = Database::open((data_ / kDailyBackupFileName).string());
  EXPECT_EQ(read_user_version(*copy).value(), CURRENT_SCHEMA_VERSION);
}

// The copy runs on a thread of its own; here the thread is held back until the test lets it run.
class HeldBackCopy {
 public:
  // The returned starter records the thread name and body and reports success without running
  // anything; run_all later runs the bodies on the test's own thread.
  BackupThreadStarter starter() {
    return [this](std::string name, std::function<void()> body) {
      names.push_back(std::move(name));
      bodies.push_back(std::move(body));
      return true;
    };
  }
  void run_all() {
    for (auto& body : bodies) body();
    // Cleared so that a second run_all does not run the same copies again.
    bodies.clear();
  }
  std::vector<std::string> names;
  std::vector<std::function<void()>> bodies;
};

TEST_F(DatabaseFileTest, StepDoesNotWaitForTheDailyCopyWhichFollowsOnItsOwnThread) {
  TempLog log;
  HeldBackCopy held;
  auto daily = std::make_unique<DailyBackup>(held.starter());
  auto opened = open_database(where_);
  ASSERT_TRUE(opened);
  const fs::path backup = data_ / kDailyBackupFileName;
  write_file(backup, "yesterday's copy");
  // Exactly a day old, so the step finds the copy due and hands it to the held-back starter.
  set_mtime(backup, kNow - 86'400);

  auto step = run_integrity_step(opened->db, where_, kNow, *daily);
  ASSERT_TRUE(step) << step.error().display();
  EXPECT_TRUE(step->ends_with(" · Tägliche Sicherung läuft im Hintergrund")) << *step;
  EXPECT_EQ(held.names, std::vector<std::string>{"orrelin-backup"});
  // The body has not run yet, so the file still holds the old text.
  EXPECT_EQ(read_file(backup), "yesterday's copy") << "the step ended before the copy began";
  EXPECT_TRUE(daily->running());

  // A second start while it runs (a retried start-up) starts no second copy.
  EXPECT_TRUE(daily->start(*where_.file));
  // start still reports true while a copy runs, but no second body reaches the starter.
  EXPECT_EQ(held.bodies.size(), 1u);

  // The writer goes on; the copy, taken later through its own connection, sees what was committed.
  ASSERT_TRUE(opened->db.exec("CREATE TABLE later (v INTEGER); INSERT INTO later VALUES (7)"));
  // Destroying the owner before the body runs checks that the copy needs nothing from the
  // DailyBackup object.
  daily.reset();  // its owner may be gone by the time the copy runs
  held.run_all();
  auto copy = Database::open(backup.string());
  ASSERT_TRUE(copy);
  // The table written after the step returned is in the copy, so the copy reads the file when it
  // runs, not when it is started.
  EXPECT_EQ(query_int(*copy, "SELECT v FROM later"), 7);
  EXPECT_FALSE(fs::exists(data_ / "orrelin.backup.tmp"));
  EXPECT_EQ(log.count("INFO  Tägliche Sicherung aktualisiert"), 1) << log.text();
}

TEST_F(DatabaseFileTest, FailedDailyCopyIsLoggedAndStartContinues) {
  TempLog log;
  auto opened = open_database(where_);
  ASSERT_TRUE(opened);
  // A non-empty folder stands where the copy's file belongs, so placing the finished copy fails.
  fs::create_directories(data_ / kDailyBackupFileName / "occupied");  // a folder where the file belongs
  auto step = run_integrity_step(opened->db, where_, kNow, daily_);
  ASSERT_TRUE(step) << step.error().display();
  EXPECT_TRUE(step->ends_with(" · Tägliche Sicherung läuft im Hintergrund")) << *step;
  ASSERT_TRUE(daily_.wait_idle(kCopyWait));
  // The failure is logged once, with the database error prefix, and no success line is logged.
  EXPECT_EQ(log.count("WARN  Tägliche Sicherung fehlgeschlagen: Datenbankfehler: "), 1) << log.text();
  EXPECT_EQ(log.count("Tägliche Sicherung aktualisiert"), 0);
  EXPECT_TRUE(fs::is_directory(data_ / kDailyBackupFileName));
  EXPECT_FALSE(fs::exists(data_ / "orrelin.backup.tmp"));
  EXPECT_EQ(query_int(opened->db, "PRAGMA user_version"), CURRENT_SCHEMA_VERSION) << "the database itself is untouched";

  // A thread that cannot be started is a failed copy, said in the step.
  DailyBackup no_thread([](std::string, std::function<void()>) { return false; });
  // The folder is removed so the copy is due again; the failure here comes only from the starter
  // returning false.
  fs::remove_all(data_ / kDailyBackupFileName);
  auto again = run_integrity_step(opened->db, where_, kNow, no_thread);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ends_with(" · Tägliche Sicherung fehlgeschlagen (siehe Protokoll)")) << *again;
  // A copy whose thread never started leaves the object idle.
  EXPECT_FALSE(no_thread.running());
}

TEST_F(DatabaseFileTest, StoppedDailyCopyWritesNothingAndNoneStartsAfter) {
  HeldBackCopy held;
  DailyBackup daily(held.starter());
  auto opened = open_database(where_);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(run_integrity_step(opened->db, where_, kNow, daily));
  ASSERT_TRUE(daily.running());
  // The program ends before the thread got to copy: it gives up at once.
  daily.stop(std::chrono::milliseconds(1));
  // The body runs only after stop has given up waiting; it must see the stop and write neither the
  // copy nor its temporary file.
  held.run_all();
  EXPECT_FALSE(daily.running());
  EXPECT_FALSE(fs::exists(data_ / kDailyBackupFileName));
  EXPECT_FALSE(fs::exists(data_ / "orrelin.backup.tmp"));
  // After stop, start refuses with false and passes no new body to the starter.
  EXPECT_FALSE(daily.start(*where_.file));
  EXPECT_TRUE(held.bodies.empty());
}

TEST_F(DatabaseFileTest, DamagedFileIsRefusedAndLeftUntouched) {
  {
    auto opened = open_database(where_);
    ASSERT_TRUE(run_migrations(opened->db));
    ASSERT_TRUE(opened->db.exec("CREATE TABLE filler (v TEXT); CREATE INDEX ix_filler ON filler(v);"));
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(opened->db.exec("INSERT INTO filler VALUES (hex(randomblob(40)))"));
    // The checkpoint and the switch to DELETE move every page into the main file and leave no log,
    // so the damage below hits the stored data and no log can mend it.
    ASSERT_TRUE(opened->db.exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE"));
  }
  // Scramble the middle of the file: pages of the filler table and its index.
  {
    std::fstream f(*where_.file, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = fs::file_size(*where_.file);
    f.seekp(static_cast<std::streamoff>(size / 2));
    // Overwrites 16384 bytes, four 4096-byte blocks, from the middle of the file with a fixed
    // repeating byte pattern.
    for (int i = 0; i < 4096 * 4; ++i) f.put(static_cast<char>(i * 7 + 3));
  }
  // The header is intact, so opening still succeeds; the damage is found by the step.
  auto opened = open_database(DatabaseLocation{where_.file});
  ASSERT_TRUE(opened) << opened.error().display();
  const std::string before = read_file(*where_.file);

  auto step = run_integrity_step(opened->db, where_, kNow, daily_);
  ASSERT_FALSE(step);
  EXPECT_EQ(step.error().kind, AppError::Kind::Message);
  const std::string text = step.error().display();
  // Depending on where the damage falls, the check either reports damaged pages or cannot run at
  // all and returns a database error; both texts are accepted.
  const bool damaged = text.starts_with("Die Datenbank ist beschädigt (") &&
                       text.ends_with("). Die Datei " + where_.file->string() +
                                      " bleibt unverändert; eine Sicherung liegt, falls vorhanden, als "
                                      "orrelin.backup.db daneben.");
  const bool unreadable = text.starts_with("Die Datenbank konnte nicht geprüft werden: Datenbankfehler: ");
  EXPECT_TRUE(damaged || unreadable) << text;
  // The file is byte for byte as before the step, and neither a daily nor a pre-upgrade copy was
  // taken of it.
  EXPECT_EQ(read_file(*where_.file), before);
  EXPECT_FALSE(fs::exists(data_ / kDailyBackupFileName));
  EXPECT_FALSE(fs::exists(pre_upgrade_backup_path(data_)));
}

TEST(DatabaseOpen, UncreatableFolderAndMemoryMode) {
  TempDir dir;
  write_file(dir / "blocker", "a file where a folder should be");
  // A file stands where the "blocker" folder should be, so creating "sub" fails and the open is
  // refused with the folder named.
  auto failed = open_database(DatabaseLocation{dir / "blocker" / "sub" / kDatabaseFileName});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(
      failed.error().display().starts_with("Die Datenbank konnte nicht geöffnet werden: Datenbankfehler: Ordner " +
                                           (dir / "blocker" / "sub").string() + " nicht anlegbar: "))
      << failed.error().display();

  // An empty location opens a database in memory.
  auto memory = open_database(DatabaseLocation{});
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->detail, "Temporär im Arbeitsspeicher. Sessions werden nicht dauerhaft gespeichert");
  DailyBackup daily;
  auto step = run_integrity_step(memory->db, DatabaseLocation{}, kNow, daily);
  ASSERT_TRUE(step);
  // The line has no integrity part, so in memory mode the step only creates the schema and starts
  // no copy.
  EXPECT_EQ(*step, "Neue Datenbank mit Schemaversion 13 angelegt");
  EXPECT_FALSE(daily.running()) << "nothing to copy in memory";
}

TEST_F(DatabaseFileTest, ReadingConnectionSeesCommitsWhileTheWriterWritesAndWritesNothing) {
  auto opened = open_database(where_);
  ASSERT_TRUE(opened);
  Database& writer = opened->db;
  ASSERT_TRUE(writer.exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1)"));
  // A second connection to the writer's file, meant for reads only.
  auto reader = open_read_connection(writer);
  ASSERT_TRUE(reader) << reader.error().display();
  // The result holds an optional connection; a present one means a reader was opened.
  ASSERT_TRUE(*reader);

  // A read transaction stays open while the writer commits: WAL lets both go on.
  ASSERT_TRUE(reader->exec("BEGIN"));
  EXPECT_EQ(query_int(*reader, "SELECT COUNT(*) FROM t"), 1);
  ASSERT_TRUE(writer.exec("INSERT INTO t VALUES (2)"));
  EXPECT_EQ(query_int(*reader, "SELECT COUNT(*) FROM t"), 1) << "the open read keeps its snapshot";
  ASSERT_TRUE(reader->exec("COMMIT"));
  EXPECT_EQ(query_int(*reader, "SELECT COUNT(*) FROM t"), 2);

  // The reader refuses writes with a database error, and the writer still counts 2 rows.
  auto refused = reader->exec("INSERT INTO t VALUES (3)");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, AppError::Kind::Database);
  EXPECT_EQ(query_int(writer, "SELECT COUNT(*) FROM t"), 2);

  // An in-memory database cannot be shared: no reading connection.
  auto memory = open_database(DatabaseLocation{});
  ASSERT_TRUE(memory);
  auto none = open_read_connection(memory->db);
  ASSERT_TRUE(none);
  // In memory mode the call succeeds but returns no connection.
  EXPECT_FALSE(*none);
}

}  // namespace
