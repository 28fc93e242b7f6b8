#include "tracker/idle.h"

#include <gtest/gtest.h>

#include "support/session_rows.h"
#include "support/test_db.h"
#include "support/tracker_fakes.h"

namespace {

constexpr int64_t T0 = 1'700'000'000;

class IdleEnding : public ::testing::Test {
 protected:
  Database db = open_test_database();
  PlatformSessions steam{std::nullopt, {}, steam_tracking_config(), {}};

  void play(int64_t app_id, int64_t start, int64_t last_seen) {
    auto stmt = db.prepare(
        "INSERT INTO sessions (platform, app_id, game_name, started_at, last_seen_at, status) "
        "VALUES ('steam', ?1, 'G', ?2, ?3, 'active')");
    stmt->bind(1, app_id).bind(2, start).bind(3, last_seen);
    ASSERT_TRUE(stmt->run());
    steam.open_sessions[app_id] = OpenSession{"G", std::nullopt, db.last_insert_rowid(), start, last_seen, 1, 0, false};
  }
};

TEST_F(IdleEnding, EndsAtCutoffOrLastSightingOrStart) {
  play(1, T0, T0 + 2000);         // cutoff inside: ends at cutoff
  play(2, T0 + 100, T0 + 400);    // last sighting before cutoff: ends there
  play(3, T0 + 1500, T0 + 1900);  // started after cutoff: ends at start, deleted
  const int64_t cutoff = T0 + 1000;
  auto ended = end_idle_sessions(db, steam, T0 + 2000, cutoff);
  ASSERT_FALSE(ended.write_error);
  EXPECT_EQ(ended.ended, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_TRUE(steam.open_sessions.empty());
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ended_at, cutoff);
  EXPECT_EQ(rows[0].status, "completed");
  EXPECT_EQ(rows[0].end_reason, "idle");
  EXPECT_EQ(rows[1].ended_at, T0 + 400);
  EXPECT_EQ(rows[1].end_reason, "idle");
}

TEST_F(IdleEnding, NothingOpenWritesNothing) {
  auto ended = end_idle_sessions(db, steam, T0, T0);
  ASSERT_FALSE(ended.write_error);
  EXPECT_TRUE(ended.ended.empty());
  EXPECT_TRUE(all_sessions(db).empty());
}

// End and reason are one write: a failing write leaves the row untouched (never ended without its
// reason) and the ending waits until writing works again.
TEST_F(IdleEnding, FailedEndingIsWrittenWholeLater) {
  struct Case {
    const char* what;
    const char* trigger;
  } cases[] = {
      {"status", "BEFORE UPDATE OF status ON sessions"},
      {"reason", "BEFORE UPDATE OF end_reason ON sessions"},
  };
  for (const auto& c : cases) {
    db = open_test_database();
    steam = PlatformSessions{std::nullopt, {}, steam_tracking_config(), {}};
    play(1, T0, T0 + 2000);
    ASSERT_TRUE(db.exec(std::string("CREATE TEMP TRIGGER fail_idle ") + c.trigger +
                        " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"));
    auto failed = end_idle_sessions(db, steam, T0 + 2000, T0 + 1000);
    EXPECT_TRUE(failed.write_error) << c.what;
    EXPECT_EQ(failed.ended, std::vector<int64_t>{1}) << c.what;
    EXPECT_TRUE(steam.open_sessions.empty()) << c.what;
    auto row = all_sessions(db).at(0);
    EXPECT_EQ(row.status, "active") << c.what;
    EXPECT_EQ(row.end_reason, std::nullopt) << c.what;

    heal(db);
    ASSERT_TRUE(close_tracked_session(steam, db)) << c.what;
    row = all_sessions(db).at(0);
    EXPECT_EQ(row.status, "completed") << c.what;
    EXPECT_EQ(row.ended_at, T0 + 1000) << c.what;
    EXPECT_EQ(row.end_reason, "idle") << c.what;
    EXPECT_TRUE(steam.pending_closes.empty()) << c.what;
  }
}

// The idle time is read on the new clock; the session moves back with it and keeps what was
// played before the user went idle.
TEST_F(IdleEnding, ClockSetBackEndsAtTheIdleStartOnTheNewClock) {
  play(1, T0, T0 + 1000);
  const int64_t now = T0 + 1000 - 7200;
  auto ended = end_idle_sessions(db, steam, now, now - 600);
  ASSERT_FALSE(ended.write_error);
  EXPECT_EQ(ended.ended, std::vector<int64_t>{1});
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].started_at, now - 1000);
  EXPECT_EQ(rows[0].ended_at, now - 600);
  EXPECT_EQ(rows[0].duration_seconds, 400);
  EXPECT_EQ(rows[0].end_reason, "idle");
}

TEST(IdleSeconds, TruncatesMillisecondsAndPassesNone) {
  FakeIdleSource source;
  EXPECT_EQ(idle_seconds(source), std::nullopt);
  source.ms = 599'999;
  EXPECT_EQ(idle_seconds(source), 599u);
  source.ms = 5'000'000'000ull;  // longer than 32 bits of milliseconds
  EXPECT_EQ(idle_seconds(source), 5'000'000u);
}

}  // namespace
