#include "sessions/restore.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "db/database.h"
#include "db/meta.h"
#include "db/migrations.h"
#include "support/guarded_copies.h"
#include "support/session_rows.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

namespace {

constexpr int64_t T = 1'700'000'000;

Database open_file(const std::filesystem::path& file) {
  auto opened = open_database(DatabaseLocation{file});
  if (!opened) throw std::runtime_error(opened.error().display());
  if (auto r = run_migrations(opened->db); !r) throw std::runtime_error(r.error().text);
  return std::move(opened->db);
}

GameMatches game10() { return {{10, MatchedGame{"Portal", std::nullopt, 1}}}; }

// One program run against the database file: restore at start, polls, then exit or crash.
class ProgramRun {
 public:
  ProgramRun(const std::filesystem::path& file, int64_t start) {
    fixture_ = std::make_unique<TrackerFixture>(open_file(file));
    fixture_->clock->now = start;
    auto r = restore_tracked_sessions(*fixture_->state);
    EXPECT_TRUE(r) << (r ? "" : r.error().text);
  }
  AppState& st() { return *fixture_->state; }
  SessionChanges poll(int64_t now, const GameMatches& m) {
    MutexLock steam(st().steam_sessions_mutex);
    MutexLock db(st().db_mutex);
    auto r = reconcile_sessions(st().steam_sessions, st().db, now, m);
    EXPECT_FALSE(r.write_error);
    return r;
  }
  // Polls every 3 s from `from` to `to` with the game running.
  void play(int64_t from, int64_t to) {
    for (int64_t t = from; t < to; t += 3) poll(t, game10());
    poll(to, game10());
  }
  void orderly_exit(int64_t now) {
    fixture_->clock->now = now;
    const ExitSave saved = save_sessions_at_exit(st());
    EXPECT_FALSE(saved.sessions_error);
    EXPECT_FALSE(saved.apps_error);
  }

 private:
  std::unique_ptr<TrackerFixture> fixture_;
};

class Restore : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path file = dir / "orrelin.db";
  std::vector<StoredSession> rows() {
    Database db = open_file(file);
    return all_sessions(db);
  }
};

TEST_F(Restore, OrderlyExitThenRestartAfter20SecondsContinues) {
  {
    ProgramRun run(file, T - 600);
    run.play(T - 600, T - 3);
    run.orderly_exit(T);
  }
  ProgramRun next(file, T + 20);
  EXPECT_TRUE(steam_sessions_copy(next.st()).open_sessions.at(10).saved_at_exit);
  auto r = next.poll(T + 20, game10());
  EXPECT_TRUE(r.started.empty());
  EXPECT_TRUE(r.ended.empty());
  auto all = rows();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].status, "active");
  EXPECT_EQ(all[0].duration_seconds, 620);
}

// The next start finds the clock 2 h behind (a clock kept in local time by another system): the
// saved session moves back with it and keeps its 10 minutes; when the clock is put right, the
// gap ends it at its last sighting.
TEST_F(Restore, OrderlyExitThenRestartWithTheClockBehindKeepsThePlay) {
  {
    ProgramRun run(file, T - 600);
    run.play(T - 600, T - 3);
    run.orderly_exit(T);
  }
  ProgramRun next(file, T - 7200);
  next.play(T - 7200, T - 7140);
  auto r = next.poll(T + 63, game10());
  EXPECT_EQ(r.ended, std::vector<int64_t>{10});
  EXPECT_EQ(r.started, std::vector<int64_t>{10});
  auto all = rows();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].status, "interrupted");
  EXPECT_EQ(all[0].started_at, T - 7800);
  EXPECT_EQ(all[0].ended_at, T - 7140);
  EXPECT_EQ(all[0].duration_seconds, 660);
  EXPECT_EQ(all[1].started_at, T + 63);
}

TEST_F(Restore, OrderlyExitThenRestartAfterFiveMinutesCompletes) {
  {
    ProgramRun run(file, T - 600);
    run.play(T - 600, T - 1);
    run.orderly_exit(T);
  }
  ProgramRun next(file, T + 300);
  auto r = next.poll(T + 300, game10());
  EXPECT_EQ(r.ended, std::vector<int64_t>{10});
  EXPECT_EQ(r.started, std::vector<int64_t>{10});
  auto all = rows();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].status, "completed");
  EXPECT_EQ(all[0].ended_at, T);
  EXPECT_EQ(all[0].duration_seconds, 600);
  EXPECT_EQ(all[1].status, "active");
  EXPECT_EQ(all[1].started_at, T + 300);
}

TEST_F(Restore, CrashThenRestartAfterFiveMinutesInterrupts) {
  {
    ProgramRun run(file, T - 600);
    run.play(T - 600, T - 2);
    // no exit: the process dies here
  }
  ProgramRun next(file, T + 300);
  EXPECT_FALSE(steam_sessions_copy(next.st()).open_sessions.at(10).saved_at_exit);
  next.poll(T + 300, game10());
  auto all = rows();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].status, "interrupted");
  EXPECT_EQ(all[0].ended_at, T - 2);
}

TEST_F(Restore, CrashThenShortRestartWithGameGoneCompletesAfterTwoPolls) {
  {
    ProgramRun run(file, T - 600);
    run.play(T - 600, T);
  }
  ProgramRun next(file, T + 30);
  EXPECT_TRUE(next.poll(T + 30, {}).ended.empty());
  EXPECT_EQ(next.poll(T + 33, {}).ended, std::vector<int64_t>{10});
  auto all = rows();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].status, "completed");
  EXPECT_EQ(all[0].ended_at, T);
}

TEST_F(Restore, OnlyTheRowSavedAtExitIsMarkedAndTheGapCountsFromTheNewest) {
  {
    Database db = open_file(file);
    ASSERT_TRUE(db.exec(
        "INSERT INTO games (platform, app_id, name, first_seen_at, updated_at) VALUES ('steam', 20, 'Lib Name', 0, 0);"
        "INSERT INTO sessions (platform, app_id, game_name, started_at, last_seen_at, status, device) VALUES "
        "('steam', 10, 'Old', 1000, 2000, 'active', NULL), ('steam', 20, 'Stored', 5000, 9000, 'active', NULL), "
        "('epic', 30, 'Other', 5000, 9500, 'active', NULL);"));
    ASSERT_TRUE(meta_set(db, "clean_exit_at", "+9000"));
  }
  Database db = open_file(file);
  auto record = restore_open_sessions(db, steam_tracking_config());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->last_poll_at, 9000);
  ASSERT_EQ(record->open_sessions.size(), 2u);
  EXPECT_FALSE(record->open_sessions.at(10).saved_at_exit);
  EXPECT_TRUE(record->open_sessions.at(20).saved_at_exit);
  EXPECT_EQ(record->open_sessions.at(20).game_name, "Lib Name");
  EXPECT_EQ(record->open_sessions.at(10).process_count, 0u);
  EXPECT_EQ(record->config.platform, "steam");

  auto none = restore_open_sessions(db, psn_tracking_config());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->last_poll_at);
  EXPECT_TRUE(none->open_sessions.empty());
}

TEST(RestoreHelpers, CleanExitParsing) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  } cases[] = {{"1700000000", 1700000000},
               {"+1700000000", 1700000000},
               {"-5", -5},
               {"9223372036854775807", INT64_MAX},
               {"-9223372036854775808", INT64_MIN},
               {"9223372036854775808", std::nullopt},
               {" 1700000000", std::nullopt},
               {"1700000000 ", std::nullopt},
               {"+-5", std::nullopt},
               {"++5", std::nullopt},
               {"+", std::nullopt},
               {"", std::nullopt},
               {"12a", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_stored_i64(c.text), c.value) << c.text;
}

}  // namespace
