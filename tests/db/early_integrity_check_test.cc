/*
 * Checks EarlyIntegrityCheck, which checks the database file on a thread of its own before
 * start-up opens it. Later, take_passed answers whether that same file, unchanged, passed. at_once
 * replaces the thread with a direct call, so start has finished the check when it returns. A pass
 * is taken only once and only for the path that was checked. It is refused after the file was
 * written, replaced or removed, or when the file is damaged, and no thread starts for a missing
 * file.
 */
#include "db/early_integrity_check.h"

#include <gtest/gtest.h>

#include <fstream>

#include "db/daily_backup.h"
#include "db/database.h"
#include "db/migrations.h"
#include "support/fake_app.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Fixed current time for the integrity step at the end of the damaged-file test.
constexpr int64_t kNow = 1'700'000'000;

// The check's thread runs its body at once, on the caller's thread.
EarlyIntegrityCheck::ThreadStarter at_once() {
  // The body runs inline, so the check is done before start returns; the thread name is checked on
  // the way.
  return [](std::string name, std::function<void()> body) {
    EXPECT_EQ(name, "orrelin-precheck");
    body();
    return true;
  };
}

class EarlyCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(DatabaseLocation{file_});
    ASSERT_TRUE(opened);
    ASSERT_TRUE(run_migrations(opened->db));
  }

  void write_row() {
    auto db = Database::open(file_.string());
    // A separate connection writes a row, so the file changes after the check has passed.
    ASSERT_TRUE(db->exec("INSERT INTO meta (key, value) VALUES ('written', 'later')"));
  }

  TempDir dir_;
  fs::path file_ = dir_ / kDatabaseFileName;
};

TEST_F(EarlyCheck, APassedCheckOfTheUnchangedFileIsTakenOnce) {
  EarlyIntegrityCheck early(at_once());
  early.start(file_);
  // The start-up's own connection opens the file meanwhile; that changes nothing.
  auto writer = open_database(DatabaseLocation{file_});
  ASSERT_TRUE(writer);
  // The pass is used up by this call, so a second call returns false.
  EXPECT_TRUE(early.take_passed(file_));
  EXPECT_FALSE(early.take_passed(file_)) << "a repeated start-up checks for itself";

  EarlyIntegrityCheck elsewhere(at_once());
  elsewhere.start(file_);
  // The pass covers file_ only; asking about another path returns false.
  EXPECT_FALSE(elsewhere.take_passed(dir_ / "other.db")) << "it vouches only for the file it checked";
}

TEST_F(EarlyCheck, AFileChangedOrReplacedSinceIsCheckedAgain) {
  TempLog log;
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"written", [this] { write_row(); }},
      {"replaced",
       [this] {
         fs::copy_file(file_, dir_ / "copy.db");
         // Copy and rename give the same content under a new file, and that also counts as
         // changed.
         fs::rename(dir_ / "copy.db", file_);
       }},
      {"removed", [this] { fs::remove(file_); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilt each round so that every case starts from an existing, checked file.
    SetUp();
    EarlyIntegrityCheck early(at_once());
    early.start(file_);
    c.change();
    EXPECT_FALSE(early.take_passed(file_));
  }
  // Each of the three changes logs the re-check line exactly once.
  EXPECT_EQ(log.count("Datenbank seit der frühen Prüfung verändert, wird erneut geprüft"), 3) << log.text();
}

TEST_F(EarlyCheck, NoFileNoThreadAndADamagedFileIsLeftToTheStep) {
  bool started = false;
  // The starter sets started and returns true, so the test sees whether a thread was ever asked
  // for.
  EarlyIntegrityCheck none([&](std::string, std::function<void()>) { return started = true; });
  none.start(dir_ / "missing.db");
  EXPECT_FALSE(started) << "a first start has nothing to check";
  // wait returns even though no thread was started.
  none.wait();
  EXPECT_FALSE(none.take_passed(dir_ / "missing.db"));

  // Damage the pages of a filled table: the early check does not pass, and the step's own check
  // reports it with its text.
  {
    auto db = Database::open(file_.string());
    ASSERT_TRUE(db->exec("CREATE TABLE filler (v TEXT); CREATE INDEX ix_filler ON filler(v);"));
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(db->exec("INSERT INTO filler VALUES (hex(randomblob(40)))"));
    // The same damage setup as the file test: a full table and index, then everything moved into
    // the main file with no log left.
    ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE"));
  }
  {
    std::fstream f(file_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(fs::file_size(file_) / 2));
    for (int i = 0; i < 4096 * 4; ++i) f.put(static_cast<char>(i * 7 + 3));
  }
  EarlyIntegrityCheck early(at_once());
  early.start(file_);
  EXPECT_FALSE(early.take_passed(file_));
  auto opened = open_database(DatabaseLocation{file_});
  ASSERT_TRUE(opened);
  DailyBackup daily;
  // With no early pass the step runs its own check, fails, and starts no daily copy.
  auto step = run_integrity_step(opened->db, DatabaseLocation{file_}, kNow, daily);
  ASSERT_FALSE(step);
  EXPECT_FALSE(daily.running());
}

TEST_F(EarlyCheck, ACheckOnItsOwnThreadIsWaitedFor) {
  // The default starter runs a real thread; wait must join it before take_passed can see the
  // result.
  EarlyIntegrityCheck early;  // a real thread
  early.start(file_);
  early.wait();
  EXPECT_TRUE(early.take_passed(file_));
}

}  // namespace
