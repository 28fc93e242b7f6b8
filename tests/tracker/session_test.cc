/*
 * Tests reconcile_sessions, which on each poll compares a platform's open sessions in
 * PlatformSessions with the games matched now: it starts rows for new games, heartbeats seen ones,
 * counts missed polls and ends a session after two misses at its last sighting. A poll gap beyond
 * the platform's limit interrupts the sessions and starts them again. close_tracked_session,
 * finalize_open_sessions and close_app_sessions end sessions, deleting rows shorter than a
 * platform minimum; after a failed write the entries stay in memory so a later call retries.
 * parse_console_device and delete_orphan_titles are checked as helpers.
 */
#include "tracker/session.h"

#include <gtest/gtest.h>

#include "support/session_rows.h"
#include "support/test_db.h"

namespace {

constexpr int64_t T0 = 1'700'000'000;

// Each id becomes a match named "Game <id>", with no device and one process.
GameMatches running(std::initializer_list<int64_t> ids) {
  GameMatches m;
  for (int64_t id : ids) m[id] = MatchedGame{"Game " + std::to_string(id), std::nullopt, 1};
  return m;
}

class Recorder : public ::testing::Test {
 protected:
  Database db = open_test_database();
  PlatformSessions steam{std::nullopt, {}, steam_tracking_config()};

  // An error fails the test but returns an empty result, so the checks that follow still run.
  ReconcileResult poll(int64_t now, const GameMatches& m) {
    auto r = reconcile_sessions(steam, db, now, m);
    EXPECT_TRUE(r) << r.error().text;
    return r ? *r : ReconcileResult{};
  }
};

// Seen only at T0, the session lasts 0 s, below Steam's 10 s minimum, so the second miss deletes
// its row.
TEST_F(Recorder, SeenOnceThenMissedTwiceIsDeleted) {
  auto first = poll(T0, running({10}));
  EXPECT_EQ(first.started, std::vector<int64_t>{10});
  ASSERT_EQ(all_sessions(db).size(), 1u);
  EXPECT_EQ(all_sessions(db)[0].status, "active");
  EXPECT_EQ(all_sessions(db)[0].source, "live");

  auto miss1 = poll(T0 + 3, {});
  EXPECT_TRUE(miss1.ended.empty());
  // One miss keeps the entry but counts it and drops its process count to zero.
  EXPECT_EQ(steam.open_sessions.at(10).missed_polls, 1u);
  EXPECT_EQ(steam.open_sessions.at(10).process_count, 0u);

  auto miss2 = poll(T0 + 6, {});
  EXPECT_EQ(miss2.ended, std::vector<int64_t>{10});
  EXPECT_TRUE(all_sessions(db).empty());
  EXPECT_TRUE(steam.open_sessions.empty());
}

// A sighting after one miss resets missed_polls, so the session continues instead of ending.
TEST_F(Recorder, MissThenBackContinuesAndEndsAtLastSighting) {
  poll(T0, running({10}));
  poll(T0 + 3, {});
  auto back = poll(T0 + 6, running({10}));
  EXPECT_TRUE(back.started.empty());
  EXPECT_EQ(steam.open_sessions.at(10).missed_polls, 0u);
  poll(T0 + 30, running({10}));
  poll(T0 + 33, {});
  auto end = poll(T0 + 36, {});
  EXPECT_EQ(end.ended, std::vector<int64_t>{10});
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "completed");
  // Ends at the last sighting, T0 + 30, not at the poll that noticed the second miss, so duration
  // = 30 - 0 = 30.
  EXPECT_EQ(rows[0].ended_at, T0 + 30);
  EXPECT_EQ(rows[0].last_seen_at, T0 + 30);
  EXPECT_EQ(rows[0].duration_seconds, 30);
}

// T0 + 20 to T0 + 111 is a 91 s gap, one past Steam's 90 s limit: the old row is interrupted at T0
// + 20 and a new one starts at T0 + 111.
TEST_F(Recorder, GapBeyondLimitInterruptsAndStartsAgain) {
  poll(T0, running({10}));
  poll(T0 + 20, running({10}));
  auto after_gap = poll(T0 + 20 + 91, running({10}));
  EXPECT_EQ(after_gap.ended, std::vector<int64_t>{10});
  EXPECT_EQ(after_gap.started, std::vector<int64_t>{10});
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].status, "interrupted");
  EXPECT_EQ(rows[0].ended_at, T0 + 20);
  EXPECT_EQ(rows[1].status, "active");
  EXPECT_EQ(rows[1].started_at, T0 + 111);
}

// A 90 s gap is still within the limit, and all of it counts as played.
TEST_F(Recorder, GapOfExactlyTheLimitContinues) {
  poll(T0, running({10}));
  auto r = poll(T0 + 90, running({10}));
  EXPECT_TRUE(r.started.empty());
  EXPECT_TRUE(r.ended.empty());
  EXPECT_EQ(all_sessions(db).at(0).duration_seconds, 90);
}

// With no previous poll there is no gap to measure; the poll time becomes last_poll_at.
TEST_F(Recorder, FirstReconcileHasNoGapRule) {
  auto r = poll(T0, running({1, 2}));
  EXPECT_EQ(r.started, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(steam.last_poll_at, T0);
}

// Each platform keeps a session at its minimum and deletes it one second below: 10 s for Steam and
// Epic, 60 s for PSN.
TEST_F(Recorder, MinimumLengthsPerPlatform) {
  struct Case {
    PlatformTrackingConfig config;
    int64_t length;
    bool kept;
  } cases[] = {
      {steam_tracking_config(), 9, false}, {steam_tracking_config(), 10, true},
      {epic_tracking_config(), 9, false},  {epic_tracking_config(), 10, true},
      {psn_tracking_config(), 59, false},  {psn_tracking_config(), 60, true},
  };
  for (const auto& c : cases) {
    // A fresh database and record per case, so no row or entry carries over.
    Database fresh = open_test_database();
    PlatformSessions record{std::nullopt, {}, c.config};
    ASSERT_TRUE(reconcile_sessions(record, fresh, T0, running({5})));
    ASSERT_TRUE(reconcile_sessions(record, fresh, T0 + c.length, running({5})));
    ASSERT_TRUE(close_tracked_session(record, fresh));
    auto rows = all_sessions(fresh);
    EXPECT_EQ(rows.size(), c.kept ? 1u : 0u) << c.config.platform << " " << c.length;
    if (c.kept) {
      EXPECT_EQ(rows[0].status, "completed");
      EXPECT_EQ(rows[0].duration_seconds, c.length);
      EXPECT_EQ(rows[0].platform, c.config.platform);
      // PSN sessions are stored as "estimated" and PC ones as "live".
      EXPECT_EQ(rows[0].source, c.config.platform == "psn" ? "estimated" : "live");
    }
  }
}

// PSN allows 1800 s between polls: 1801 s after T0 + 600 the session is interrupted at T0 + 600,
// even with an empty match list.
TEST_F(Recorder, PlayStationGapOf1800) {
  PlatformSessions psn{std::nullopt, {}, psn_tracking_config()};
  GameMatches m;
  m[7] = MatchedGame{"Astro", parse_console_device("ps5"), 1};
  ASSERT_TRUE(reconcile_sessions(psn, db, T0, m));
  ASSERT_TRUE(reconcile_sessions(psn, db, T0 + 600, m));
  auto r = reconcile_sessions(psn, db, T0 + 600 + 1801, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ended, std::vector<int64_t>{7});
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "interrupted");
  EXPECT_EQ(rows[0].device, "PS5");
  EXPECT_EQ(rows[0].ended_at, T0 + 600);
}

TEST_F(Recorder, HeartbeatLeavesEndedRowsAlone) {
  poll(T0, running({10}));
  const int64_t id = steam.open_sessions.at(10).session_id;
  // The update has no WHERE clause; it ends the one row, behind the recorder's back.
  ASSERT_TRUE(db.exec("UPDATE sessions SET status = 'completed', ended_at = " + std::to_string(T0 + 5)));
  poll(T0 + 3, running({10}));
  auto row = session_by_id(db, id);
  ASSERT_TRUE(row);
  // The heartbeat writes nothing to an ended row, yet the entry stays in memory.
  EXPECT_EQ(row->last_seen_at, T0);
  EXPECT_TRUE(steam.open_sessions.contains(10));
}

// At T0 + 33 game 1 is seen and game 2 misses once; finalizing saves game 1 as active at T0 + 35
// and ends game 2 at T0 + 30.
TEST_F(Recorder, FinalizeSavesRunningAndEndsMissed) {
  poll(T0, running({1, 2}));
  poll(T0 + 30, running({1, 2}));
  poll(T0 + 33, running({1}));
  auto saved = finalize_open_sessions(steam, db, T0 + 35);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(*saved);
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].status, "active");
  EXPECT_EQ(rows[0].last_seen_at, T0 + 35);
  EXPECT_EQ(rows[1].status, "completed");
  EXPECT_EQ(rows[1].ended_at, T0 + 30);
  EXPECT_TRUE(steam.open_sessions.at(1).saved_at_exit);
  EXPECT_EQ(steam.last_poll_at, T0 + 35);

  PlatformSessions empty{std::nullopt, {}, steam_tracking_config()};
  // With nothing open, finalizing reports false: nothing was written.
  EXPECT_FALSE(*finalize_open_sessions(empty, db, T0));
}

// A failing close must not lose the entry: the next poll ends the row once writing works again.
TEST_F(Recorder, FailedCloseKeepsTheEntryForTheNextPoll) {
  poll(T0, running({10}));
  poll(T0 + 30, running({10}));
  poll(T0 + 33, {});
  // The failure hits the close that the second miss at T0 + 36 triggers.
  inject_failure(db, "sessions", "close");
  auto failed = reconcile_sessions(steam, db, T0 + 36, {});
  ASSERT_FALSE(failed);
  // last_poll_at stays at T0 + 33, so the failed poll does not count as a poll.
  EXPECT_EQ(steam.last_poll_at, T0 + 33);
  ASSERT_TRUE(steam.open_sessions.contains(10));
  heal(db);
  auto r = poll(T0 + 39, {});
  EXPECT_EQ(r.ended, std::vector<int64_t>{10});
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "completed");
  EXPECT_EQ(rows[0].ended_at, T0 + 30);
}

// T0 + 30 to T0 + 200 is a 170 s gap; its close fails and the entry stays, so the retry at T0 +
// 203 still finds a gap over 90 s.
TEST_F(Recorder, FailedGapCloseKeepsEntriesAndRetries) {
  poll(T0, running({10}));
  poll(T0 + 30, running({10}));
  inject_failure(db, "sessions", "close");
  ASSERT_FALSE(reconcile_sessions(steam, db, T0 + 200, running({10})));
  EXPECT_TRUE(steam.open_sessions.contains(10));
  heal(db);
  auto r = poll(T0 + 203, running({10}));
  EXPECT_EQ(r.ended, std::vector<int64_t>{10});
  EXPECT_EQ(r.started, std::vector<int64_t>{10});
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].status, "interrupted");
  EXPECT_EQ(rows[0].ended_at, T0 + 30);
}

// Two sightings 20 s apart pass the 10 s minimum, so the successful close keeps the row as
// completed.
TEST_F(Recorder, FailedCloseTrackedSessionKeepsEntries) {
  poll(T0, running({1}));
  poll(T0 + 20, running({1}));
  inject_failure(db, "sessions", "close");
  EXPECT_FALSE(close_tracked_session(steam, db));
  EXPECT_EQ(steam.open_sessions.size(), 1u);
  heal(db);
  EXPECT_TRUE(close_tracked_session(steam, db));
  EXPECT_TRUE(steam.open_sessions.empty());
  EXPECT_EQ(all_sessions(db).at(0).status, "completed");
}

// An 'active' row unknown to memory (e.g. a close that failed before this fix, or a row written
// by another path) no longer blocks the game: a recent one continues, a stale one is closed.
TEST_F(Recorder, InsertHittingAnUnknownActiveRowAdoptsOrReplacesIt) {
  // Game 10 was last seen 10 s before T0, within 90 s; game 11 was last seen 9500 s before.
  ASSERT_TRUE(db.exec(
      "INSERT INTO sessions (platform, app_id, game_name, started_at, last_seen_at, duration_seconds, status) "
      "VALUES ('steam', 10, 'Old', 1699999000, 1699999990, 990, 'active'), "
      "('steam', 11, 'Stale', 1699990000, 1699990500, 500, 'active')"));
  auto r = poll(T0, running({10, 11}));
  EXPECT_EQ(r.started, (std::vector<int64_t>{10, 11}));
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 3u);
  // The recent row is adopted: it keeps its start, takes T0 as last seen, and the entry points at
  // it.
  EXPECT_EQ(rows[0].status, "active");
  EXPECT_EQ(rows[0].last_seen_at, T0);
  EXPECT_EQ(rows[0].started_at, 1699999000);
  EXPECT_EQ(steam.open_sessions.at(10).session_id, rows[0].id);
  // The stale row is interrupted at its own last sighting, and a new row is inserted for game 11.
  EXPECT_EQ(rows[1].status, "interrupted");
  EXPECT_EQ(rows[1].ended_at, 1699990500);
  EXPECT_EQ(rows[2].status, "active");
  EXPECT_EQ(steam.open_sessions.at(11).session_id, rows[2].id);
}

// A failed insert leaves no entry, so the next successful poll reports the game as started.
TEST_F(Recorder, FailedInsertCreatesNoEntry) {
  inject_failure(db, "sessions", "insert");
  EXPECT_FALSE(reconcile_sessions(steam, db, T0, running({10})));
  EXPECT_TRUE(steam.open_sessions.empty());
  heal(db);
  EXPECT_EQ(poll(T0 + 3, running({10})).started, std::vector<int64_t>{10});
}

// Row 1 counts 9 s and is deleted; row 2 counts 10 s and is kept, ended at its last sighting, 130.
TEST(AppSessions, CloseKeepsTenCountedSecondsAndDeletesNine) {
  Database db = open_test_database();
  ASSERT_TRUE(db.exec(
      "INSERT INTO app_sessions (id, app_id, started_at, last_seen_at, duration_seconds, status) VALUES "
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
  // A second close finds nothing open and reports false.
  EXPECT_FALSE(*close_app_sessions(state, db));
}

// A failed close keeps the entry, so the call after heal ends the row.
TEST(AppSessions, FailedCloseKeepsTheEntry) {
  Database db = open_test_database();
  ASSERT_TRUE(db.exec(
      "INSERT INTO app_sessions (id, app_id, started_at, last_seen_at, duration_seconds, status) VALUES "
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

TEST(RecorderHelpers, ParseConsoleDevice) {
  struct Case {
    std::optional<std::string> in;
    std::optional<std::string> out;
  } cases[] = {{"ps5", "PS5"}, {"PS4", "PS4"}, {"Ps4", "PS4"}, {"ps5 ", std::nullopt},
               {"PS3", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt}};
  // Matching ignores case but not spaces: only "ps4" and "ps5" are accepted, returned in upper
  // case.
  for (const auto& c : cases) EXPECT_EQ(parse_console_device(c.in), c.out) << c.in.value_or("<none>");
}

TEST(RecorderHelpers, DeleteOrphanTitlesKeepsReferencedOnes) {
  Database db = open_test_database();
  // Title 1 is referenced by games and title 2 by psn_titles; title 3 by neither.
  ASSERT_TRUE(db.exec(
      "INSERT INTO game_titles (id, name, name_key, created_at) VALUES (1, 'A', 'a', 0), (2, 'B', 'b', 0), "
      "(3, 'C', 'c', 0);"
      "INSERT INTO games (platform, app_id, name, first_seen_at, updated_at, title_id) VALUES "
      "('steam', 1, 'A', 0, 0, 1);"
      "INSERT INTO psn_titles (np_title_id, title_id, name, updated_at) VALUES ('X', 2, 'B', 0);"));
  ASSERT_TRUE(delete_orphan_titles(db));
  // group_concat over the ordered subquery gives the kept ids as one text, "1,2".
  auto stmt = db.prepare("SELECT group_concat(id) FROM (SELECT id FROM game_titles ORDER BY id)");
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(stmt->text(0), "1,2");
}

}  // namespace
