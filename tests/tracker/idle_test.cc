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
  PlatformSessions steam{std::nullopt, {}, steam_tracking_config()};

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
  play(1, T0, T0 + 2000);        // cutoff inside: ends at cutoff
  play(2, T0 + 100, T0 + 400);   // last sighting before cutoff: ends there
  play(3, T0 + 1500, T0 + 1900); // started after cutoff: ends at start, deleted
  const int64_t cutoff = T0 + 1000;
  auto ended = end_idle_sessions(db, steam, cutoff);
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, (std::vector<int64_t>{1, 2, 3}));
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
  auto ended = end_idle_sessions(db, steam, T0);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->empty());
}

TEST_F(IdleEnding, FailureKeepsUnendedSessionsInMemory) {
  play(1, T0, T0 + 2000);
  inject_failure(db, "sessions", "close");
  EXPECT_FALSE(end_idle_sessions(db, steam, T0 + 1000));
  EXPECT_EQ(steam.open_sessions.size(), 1u);
  heal(db);
  ASSERT_TRUE(end_idle_sessions(db, steam, T0 + 1000));
  EXPECT_EQ(all_sessions(db).at(0).end_reason, "idle");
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
