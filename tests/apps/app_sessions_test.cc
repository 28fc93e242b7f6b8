#include "apps/app_sessions.h"

#include <gtest/gtest.h>

#include "support/session_rows.h"
#include "support/test_db.h"

namespace {

TEST(AppSessions, CloseKeepsTenCountedSecondsAndDeletesNine) {
  Database db = open_test_database();
  ASSERT_TRUE(
      db.exec("INSERT INTO app_sessions (id, app_id, started_at, last_seen_at, duration_seconds, status) VALUES "
              "(1, 1, 100, 120, 9, 'active'), (2, 2, 100, 130, 10, 'active')"));
  AppSessionState state;
  state.open[1] = OpenAppSession{1, 120, 9};
  state.open[2] = OpenAppSession{2, 130, 10};
  state.active_apps = {1, 2};
  auto any = close_app_sessions(state, db);
  ASSERT_TRUE(any);
  EXPECT_TRUE(*any);
  EXPECT_TRUE(state.open.empty());
  EXPECT_TRUE(state.active_apps.empty());
  auto rows = all_app_sessions(db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, 2);
  EXPECT_EQ(rows[0].status, "completed");
  EXPECT_EQ(rows[0].ended_at, 130);
  EXPECT_EQ(rows[0].duration_seconds, 10);
  EXPECT_FALSE(*close_app_sessions(state, db));
}

TEST(AppSessions, FailedCloseKeepsTheEntry) {
  Database db = open_test_database();
  ASSERT_TRUE(
      db.exec("INSERT INTO app_sessions (id, app_id, started_at, last_seen_at, duration_seconds, status) VALUES "
              "(1, 1, 100, 160, 60, 'active')"));
  AppSessionState state;
  state.open[1] = OpenAppSession{1, 160, 60};
  inject_failure(db, "app_sessions", "close");
  EXPECT_FALSE(close_app_sessions(state, db));
  EXPECT_EQ(state.open.size(), 1u);
  heal(db);
  EXPECT_TRUE(close_app_sessions(state, db));
  EXPECT_EQ(all_app_sessions(db).at(0).status, "completed");
}

// A failed update neither stops the other applications nor holds the count back: the next
// write carries the whole count.
TEST(AppSessions, FailedUpdateKeepsCounting) {
  Database db = open_test_database();
  AppSessionState state;
  ASSERT_TRUE(record_app_poll(state, db, {1, 2}, 1000));
  inject_failure(db, "app_sessions", "heartbeat");
  for (int64_t t = 1003; t <= 1030; t += 3) EXPECT_FALSE(record_app_poll(state, db, {1, 2}, t));
  EXPECT_EQ(state.open.at(1).counted_seconds, 30);
  EXPECT_EQ(state.open.at(2).counted_seconds, 30);
  heal(db);
  ASSERT_TRUE(record_app_poll(state, db, {1, 2}, 1033));
  auto rows = all_app_sessions(db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].duration_seconds, 33);
  EXPECT_EQ(rows[1].duration_seconds, 33);
}

// An open application session whose row was deleted or ended meanwhile is not counted into the
// void: the application goes on in a new row.
TEST(AppSessions, VanishedRowIsReplaced) {
  const char* changes[] = {"DELETE FROM app_sessions", "UPDATE app_sessions SET status = 'completed', ended_at = 1003"};
  for (const char* change : changes) {
    Database db = open_test_database();
    AppSessionState state;
    ASSERT_TRUE(record_app_poll(state, db, {1}, 1000));
    ASSERT_TRUE(record_app_poll(state, db, {1}, 1003));
    const int64_t old_id = state.open.at(1).session_id;
    ASSERT_TRUE(db.exec(change));
    auto changed = record_app_poll(state, db, {1}, 1006);
    ASSERT_TRUE(changed) << change;
    EXPECT_TRUE(*changed) << change;
    EXPECT_NE(state.open.at(1).session_id, old_id) << change;
    auto rows = all_app_sessions(db);
    ASSERT_FALSE(rows.empty()) << change;
    EXPECT_EQ(rows.back().id, state.open.at(1).session_id) << change;
    EXPECT_EQ(rows.back().status, "active") << change;
    EXPECT_EQ(rows.back().last_seen_at, 1006) << change;
  }
}

// A clock set back moves the open session back with it: its count stays, it goes on from the new
// time, and it closes after 60 s of inactivity on the new clock, never ending before its start.
// A move that cannot be written leaves the session alone until it can.
TEST(AppSessions, ClockSetBackMovesTheSessionAndKeepsItsCount) {
  constexpr int64_t T0 = 1'700'000'000;
  Database db = open_test_database();
  AppSessionState state;
  for (int64_t t = T0; t <= T0 + 30; t += 3) ASSERT_TRUE(record_app_poll(state, db, {1}, t));

  const int64_t back = T0 + 33 - 7200;
  inject_failure(db, "app_sessions", "heartbeat");
  EXPECT_FALSE(record_app_poll(state, db, {1}, back));
  EXPECT_EQ(state.open.at(1), (OpenAppSession{1, T0 + 30, 30}));
  heal(db);

  for (int64_t t = back + 3; t <= back + 30; t += 3) ASSERT_TRUE(record_app_poll(state, db, {1}, t));
  EXPECT_EQ(state.open.at(1).counted_seconds, 57);
  ASSERT_TRUE(record_app_poll(state, db, {}, back + 90));
  EXPECT_EQ(state.open.size(), 1u) << "inactive for 60 s on the new clock: still open";
  ASSERT_TRUE(record_app_poll(state, db, {}, back + 91));
  EXPECT_TRUE(state.open.empty());
  auto rows = all_app_sessions(db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "completed");
  EXPECT_EQ(rows[0].duration_seconds, 57);
  EXPECT_EQ(rows[0].ended_at, back + 30);
  EXPECT_EQ(rows[0].started_at, T0 - (T0 + 30 - (back + 3)));
  EXPECT_LE(rows[0].started_at, *rows[0].ended_at);
}

}  // namespace
