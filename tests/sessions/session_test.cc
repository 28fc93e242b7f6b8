#include "sessions/session.h"

#include <gtest/gtest.h>

#include "support/session_rows.h"
#include "support/test_db.h"

namespace {

constexpr int64_t T0 = 1'700'000'000;

GameMatches running(std::initializer_list<int64_t> ids) {
  GameMatches m;
  for (int64_t id : ids) m[id] = MatchedGame{"Game " + std::to_string(id), std::nullopt, 1};
  return m;
}

class Recorder : public ::testing::Test {
 protected:
  Database db = open_test_database();
  PlatformSessions steam{std::nullopt, {}, steam_tracking_config(), {}};

  SessionChanges poll(int64_t now, const GameMatches& m) {
    auto r = reconcile_sessions(steam, db, now, m);
    EXPECT_FALSE(r.write_error) << r.write_error->text;
    return r;
  }
  // A stored session of game `app_id` from `start` to `end` (a manual one when `source` says so).
  void stored(int64_t app_id, int64_t start, int64_t end, const char* source = "manual") {
    auto stmt = db.prepare(
        "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, "
        "status, source) VALUES ('steam', ?1, 'G', ?2, ?3, ?3, ?3 - ?2, 'completed', ?4)");
    stmt->bind(1, app_id).bind(2, start).bind(3, end).bind(4, source);
    ASSERT_TRUE(stmt->run());
  }
};

TEST_F(Recorder, SeenOnceThenMissedTwiceIsDeleted) {
  auto first = poll(T0, running({10}));
  EXPECT_EQ(first.started, std::vector<int64_t>{10});
  ASSERT_EQ(all_sessions(db).size(), 1u);
  EXPECT_EQ(all_sessions(db)[0].status, "active");
  EXPECT_EQ(all_sessions(db)[0].source, "live");

  auto miss1 = poll(T0 + 3, {});
  EXPECT_TRUE(miss1.ended.empty());
  EXPECT_EQ(steam.open_sessions.at(10).missed_polls, 1u);
  EXPECT_EQ(steam.open_sessions.at(10).process_count, 0u);

  auto miss2 = poll(T0 + 6, {});
  EXPECT_EQ(miss2.ended, std::vector<int64_t>{10});
  EXPECT_TRUE(all_sessions(db).empty());
  EXPECT_TRUE(steam.open_sessions.empty());
}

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
  EXPECT_EQ(rows[0].ended_at, T0 + 30);
  EXPECT_EQ(rows[0].last_seen_at, T0 + 30);
  EXPECT_EQ(rows[0].duration_seconds, 30);
}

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

TEST_F(Recorder, GapOfExactlyTheLimitContinues) {
  poll(T0, running({10}));
  auto r = poll(T0 + 90, running({10}));
  EXPECT_TRUE(r.started.empty());
  EXPECT_TRUE(r.ended.empty());
  EXPECT_EQ(all_sessions(db).at(0).duration_seconds, 90);
}

TEST_F(Recorder, FirstReconcileHasNoGapRule) {
  auto r = poll(T0, running({1, 2}));
  EXPECT_EQ(r.started, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(steam.last_poll_at, T0);
}

TEST_F(Recorder, MinimumLengthsPerPlatform) {
  struct Case {
    PlatformTrackingConfig config;
    int64_t length;
    bool kept;
  } cases[] = {
      {steam_tracking_config(), 9, false}, {steam_tracking_config(), 10, true}, {epic_tracking_config(), 9, false},
      {epic_tracking_config(), 10, true},  {psn_tracking_config(), 59, false},  {psn_tracking_config(), 60, true},
  };
  for (const auto& c : cases) {
    Database fresh = open_test_database();
    PlatformSessions record{std::nullopt, {}, c.config, {}};
    ASSERT_FALSE(reconcile_sessions(record, fresh, T0, running({5})).write_error);
    ASSERT_FALSE(reconcile_sessions(record, fresh, T0 + c.length, running({5})).write_error);
    ASSERT_TRUE(close_tracked_session(record, fresh));
    auto rows = all_sessions(fresh);
    EXPECT_EQ(rows.size(), c.kept ? 1u : 0u) << c.config.platform << " " << c.length;
    if (c.kept) {
      EXPECT_EQ(rows[0].status, "completed");
      EXPECT_EQ(rows[0].duration_seconds, c.length);
      EXPECT_EQ(rows[0].platform, c.config.platform);
      EXPECT_EQ(rows[0].source, c.config.platform == "psn" ? "estimated" : "live");
    }
  }
}

TEST_F(Recorder, PlayStationGapOf1800) {
  PlatformSessions psn{std::nullopt, {}, psn_tracking_config(), {}};
  GameMatches m;
  m[7] = MatchedGame{"Astro", parse_console_device("ps5"), 1};
  ASSERT_FALSE(reconcile_sessions(psn, db, T0, m).write_error);
  ASSERT_FALSE(reconcile_sessions(psn, db, T0 + 600, m).write_error);
  auto r = reconcile_sessions(psn, db, T0 + 600 + 1801, {});
  ASSERT_FALSE(r.write_error);
  EXPECT_EQ(r.ended, std::vector<int64_t>{7});
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "interrupted");
  EXPECT_EQ(rows[0].device, "PS5");
  EXPECT_EQ(rows[0].ended_at, T0 + 600);
}

// A running session whose row was ended or deleted outside the recorder is not tracked into a row
// that is gone: it goes on in a new row, from its own start but never over what is stored.
TEST_F(Recorder, HeartbeatIntoAVanishedRowGoesOnInANewRow) {
  struct Case {
    const char* what;
    const char* change;
    std::vector<std::pair<int64_t, std::string>> rows;  // (started_at, status) afterwards
  } cases[] = {
      {"ended",
       "UPDATE sessions SET status = 'completed', ended_at = 1700000005, last_seen_at = 1700000005",
       {{T0, "completed"}, {T0 + 5, "active"}}},
      {"deleted", "DELETE FROM sessions", {{T0, "active"}}},
  };
  for (const auto& c : cases) {
    db = open_test_database();
    steam = PlatformSessions{std::nullopt, {}, steam_tracking_config(), {}};
    poll(T0, running({10}));
    const int64_t old_id = steam.open_sessions.at(10).session_id;
    ASSERT_TRUE(db.exec(c.change));
    poll(T0 + 30, running({10}));
    const OpenSession& s = steam.open_sessions.at(10);
    EXPECT_NE(s.session_id, old_id) << c.what;
    auto rows = all_sessions(db);
    ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].started_at, c.rows[i].first) << c.what << " " << i;
      EXPECT_EQ(rows[i].status, c.rows[i].second) << c.what << " " << i;
    }
    EXPECT_EQ(rows.back().id, s.session_id) << c.what;
    EXPECT_EQ(rows.back().last_seen_at, T0 + 30) << c.what;
    EXPECT_EQ(s.started_at, rows.back().started_at) << c.what;
  }
}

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

  PlatformSessions empty{std::nullopt, {}, steam_tracking_config(), {}};
  EXPECT_FALSE(*finalize_open_sessions(empty, db, T0));
}

// A failing close must not lose the ending: the session has ended (the poll counts), and its row is
// ended at the last sighting once writing works again.
TEST_F(Recorder, FailedCloseIsWrittenByTheNextPoll) {
  poll(T0, running({10}));
  poll(T0 + 30, running({10}));
  poll(T0 + 33, {});
  inject_failure(db, "sessions", "close");
  auto failed = reconcile_sessions(steam, db, T0 + 36, {});
  ASSERT_TRUE(failed.write_error);
  EXPECT_EQ(failed.ended, std::vector<int64_t>{10});
  EXPECT_EQ(steam.last_poll_at, T0 + 36);
  EXPECT_FALSE(steam.open_sessions.contains(10));
  EXPECT_EQ(steam.pending_closes.size(), 1u);
  heal(db);
  auto r = poll(T0 + 39, {});
  EXPECT_TRUE(r.ended.empty());
  EXPECT_TRUE(steam.pending_closes.empty());
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "completed");
  EXPECT_EQ(rows[0].ended_at, T0 + 30);
}

// The gap rule still splits a stalled session when its close fails: the old row is not taken up
// again by the game's new session, and both rows are right once writing works.
TEST_F(Recorder, FailedGapCloseDoesNotJoinTheNewSession) {
  poll(T0, running({10}));
  poll(T0 + 30, running({10}));
  inject_failure(db, "sessions", "close");
  auto failed = reconcile_sessions(steam, db, T0 + 200, running({10}));
  ASSERT_TRUE(failed.write_error);
  EXPECT_EQ(failed.ended, std::vector<int64_t>{10});
  EXPECT_TRUE(failed.started.empty());  // the old row, still active, keeps the new one out
  EXPECT_EQ(steam.open_sessions.at(10).started_at, T0 + 200);
  heal(db);
  auto r = poll(T0 + 203, running({10}));
  EXPECT_TRUE(r.ended.empty());
  EXPECT_EQ(r.started, std::vector<int64_t>{10});
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].status, "interrupted");
  EXPECT_EQ(rows[0].ended_at, T0 + 30);
  EXPECT_EQ(rows[1].status, "active");
  EXPECT_EQ(rows[1].started_at, T0 + 200);
  EXPECT_EQ(rows[1].last_seen_at, T0 + 203);
}

TEST_F(Recorder, FailedCloseTrackedSessionIsWrittenLater) {
  poll(T0, running({1}));
  poll(T0 + 20, running({1}));
  inject_failure(db, "sessions", "close");
  EXPECT_FALSE(close_tracked_session(steam, db));
  EXPECT_TRUE(steam.open_sessions.empty());
  heal(db);
  EXPECT_TRUE(close_tracked_session(steam, db));
  EXPECT_TRUE(steam.pending_closes.empty());
  auto row = all_sessions(db).at(0);
  EXPECT_EQ(row.status, "completed");
  EXPECT_EQ(row.ended_at, T0 + 20);
}

// A start is reported (logged, announced to the pages) by the poll that writes its row, once: a
// poll whose insert fails reports none, the retry that succeeds reports it.
TEST_F(Recorder, StartIsReportedOnceItsRowExists) {
  struct Step {
    const char* change;  // before the poll: "fail", "heal" or SQL, or nothing
    std::vector<int64_t> seen;
    std::vector<int64_t> started;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    size_t rows;  // at the end
  } cases[] = {
      {"the insert fails, the next poll writes it",
       {{"fail", {10}, {}}, {nullptr, {10}, {}}, {"heal", {10}, {10}}, {nullptr, {10}, {}}},
       1},
      {"a game starting when writing works again comes with it",
       {{"fail", {10}, {}}, {"heal", {10, 11}, {10, 11}}, {nullptr, {10, 11}, {}}},
       2},
      {"a game missed once before its row is written",
       {{"fail", {10}, {}}, {"heal", {}, {}}, {nullptr, {10}, {10}}},
       1},
      {"a row deleted meanwhile goes on in a new one, no new start",
       {{nullptr, {10}, {10}}, {"DELETE FROM sessions", {10}, {}}},
       1},
  };
  for (const auto& c : cases) {
    db = open_test_database();
    steam = PlatformSessions{std::nullopt, {}, steam_tracking_config(), {}};
    int64_t now = T0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      const std::string change = step.change ? step.change : "";
      if (change == "fail") {
        inject_failure(db, "sessions", "insert");
      } else if (change == "heal") {
        heal(db);
      } else if (!change.empty()) {
        ASSERT_TRUE(db.exec(change)) << c.what;
      }
      GameMatches seen;
      for (int64_t id : step.seen) seen[id] = MatchedGame{"Game " + std::to_string(id), std::nullopt, 1};
      auto r = reconcile_sessions(steam, db, now, seen);
      EXPECT_EQ(r.started, step.started) << c.what << ", poll " << i;
      now += 3;
    }
    EXPECT_EQ(all_sessions(db).size(), c.rows) << c.what;
  }
}

// An 'active' row unknown to memory (e.g. a close that failed before this fix, or a row written
// by another path) no longer blocks the game: a recent one continues, a stale one is closed.
TEST_F(Recorder, InsertHittingAnUnknownActiveRowAdoptsOrReplacesIt) {
  ASSERT_TRUE(
      db.exec("INSERT INTO sessions (platform, app_id, game_name, started_at, last_seen_at, duration_seconds, status) "
              "VALUES ('steam', 10, 'Old', 1699999000, 1699999990, 990, 'active'), "
              "('steam', 11, 'Stale', 1699990000, 1699990500, 500, 'active')"));
  auto r = poll(T0, running({10, 11}));
  EXPECT_EQ(r.started, (std::vector<int64_t>{10, 11}));
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].status, "active");
  EXPECT_EQ(rows[0].last_seen_at, T0);
  EXPECT_EQ(rows[0].started_at, 1699999000);
  EXPECT_EQ(steam.open_sessions.at(10).session_id, rows[0].id);
  EXPECT_EQ(rows[1].status, "interrupted");
  EXPECT_EQ(rows[1].ended_at, 1699990500);
  EXPECT_EQ(rows[2].status, "active");
  EXPECT_EQ(steam.open_sessions.at(11).session_id, rows[2].id);
}

// Writes that fail for longer than the poll-gap limit (a full disk) cost no play time and do not
// split the session: every poll that saw the game counts, and the rows catch up afterwards.
TEST_F(Recorder, FailingWritesForLongerThanTheGapLimitKeepOneSession) {
  constexpr int64_t kLastPoll = T0 + 330;
  struct Case {
    const char* what;
    const char* failing;  // kind of write that fails until `heal_at`
    bool running_before;  // the session began before the failure
    int64_t game_to;      // last poll that sees the game
    int64_t heal_at;
  } cases[] = {
      {"heartbeats fail while the game runs", "heartbeat", true, kLastPoll, T0 + 100},
      {"the start falls into the failure", "insert", false, kLastPoll, T0 + 100},
      {"the game ends during the failure", "close", true, T0 + 60, T0 + 160},
      {"start and end fall into it", "insert", false, T0 + 60, T0 + 160},
  };
  for (const auto& c : cases) {
    db = open_test_database();
    steam = PlatformSessions{std::nullopt, {}, steam_tracking_config(), {}};
    if (c.running_before) poll(T0 - 3, running({10}));
    inject_failure(db, "sessions", c.failing);
    bool healed = false, failed = false;
    for (int64_t t = T0; t <= kLastPoll; t += 3) {
      if (!healed && t >= c.heal_at) {
        heal(db);
        healed = true;
      }
      auto r = reconcile_sessions(steam, db, t, t <= c.game_to ? running({10}) : GameMatches{});
      if (healed) {
        EXPECT_FALSE(r.write_error) << c.what << " at +" << t - T0;
      }
      failed = failed || r.write_error;
      EXPECT_EQ(steam.last_poll_at, t) << c.what;
    }
    EXPECT_TRUE(failed) << c.what;
    auto rows = all_sessions(db);
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_EQ(rows[0].started_at, c.running_before ? T0 - 3 : T0) << c.what;
    if (c.game_to < kLastPoll) {
      EXPECT_EQ(rows[0].status, "completed") << c.what;
      EXPECT_EQ(rows[0].ended_at, c.game_to) << c.what;
    } else {
      EXPECT_EQ(rows[0].status, "active") << c.what;
      EXPECT_EQ(rows[0].last_seen_at, kLastPoll) << c.what;
    }
    EXPECT_TRUE(steam.pending_closes.empty()) << c.what;
  }
}

// A manual session may end up to 60 s in the future; a game started inside it gets a live row
// that begins where the stored one ends, never one inside it.
TEST_F(Recorder, LiveRowStartsAfterAStoredRowCoveringItsStart) {
  stored(10, T0 - 3600, T0 + 40);
  stored(10, T0 - 7200, T0 - 3600, "live");  // an older row that does not reach the start
  auto r = poll(T0, running({10}));
  EXPECT_EQ(r.started, std::vector<int64_t>{10});
  const OpenSession& s = steam.open_sessions.at(10);
  EXPECT_EQ(s.started_at, T0 + 40);
  for (int64_t t = T0 + 3; t <= T0 + 100; t += 3) poll(t, running({10}));
  poll(T0 + 103, {});
  poll(T0 + 106, {});
  auto rows = all_sessions(db);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].started_at, T0 + 40);
  EXPECT_EQ(rows[2].ended_at, T0 + 99);
  EXPECT_EQ(rows[2].duration_seconds, 59);

  // Ending inside the stored row leaves nothing but the stored row.
  Database fresh = open_test_database();
  std::swap(db, fresh);
  steam = PlatformSessions{std::nullopt, {}, steam_tracking_config(), {}};
  stored(10, T0 - 100, T0 + 60);
  for (int64_t t = T0; t <= T0 + 30; t += 3) poll(t, running({10}));
  poll(T0 + 33, {});
  poll(T0 + 36, {});
  ASSERT_EQ(all_sessions(db).size(), 1u);
  EXPECT_EQ(all_sessions(db)[0].source, "manual");
}

TEST_F(Recorder, HeartbeatNeverMovesTheLastSightingBack) {
  poll(T0, running({10}));
  poll(T0 + 30, running({10}));
  ASSERT_EQ(heartbeat_session(db, steam.open_sessions.at(10).session_id, T0 + 5), true);
  auto row = all_sessions(db).at(0);
  EXPECT_EQ(row.last_seen_at, T0 + 30);
  EXPECT_EQ(row.duration_seconds, 30);
}

// A clock set back 2 h: the open sessions (running or missed once) move back with it and keep
// their play; a game that ended on the old clock starts anew from the new one, not behind its
// old row; nothing ends before it starts.
TEST_F(Recorder, ClockSetBackMovesOpenSessionsAndStartsNewOnesOnTheNewClock) {
  for (int64_t t = T0; t <= T0 + 30; t += 3) poll(t, running({10, 11, 12}));
  for (int64_t t = T0 + 33; t <= T0 + 45; t += 3) poll(t, running({10, 11}));  // 12 ends at T0 + 30
  const int64_t back = T0 + 48 - 7200;
  auto r = poll(back, running({10, 12}));
  EXPECT_EQ(r.moved, (std::vector<int64_t>{10, 11}));
  EXPECT_EQ(r.started, std::vector<int64_t>{12});
  EXPECT_EQ(steam.open_sessions.at(10).started_at, back - 45);
  EXPECT_EQ(steam.open_sessions.at(12).started_at, back);
  for (int64_t t = back + 3; t <= back + 30; t += 3) poll(t, running({10, 12}));
  poll(back + 33, {});
  poll(back + 36, {});
  EXPECT_TRUE(steam.open_sessions.empty());

  std::map<int64_t, int64_t> played;  // app id -> recorded seconds
  for (const StoredSession& row : all_sessions(db)) {
    ASSERT_TRUE(row.ended_at);
    EXPECT_LE(row.started_at, *row.ended_at);
    played[row.app_id] += row.duration_seconds;
  }
  EXPECT_EQ(played, (std::map<int64_t, int64_t>{{10, 75}, {11, 45}, {12, 60}}));
}

TEST(RecorderHelpers, ParseConsoleDevice) {
  struct Case {
    std::optional<std::string> in;
    std::optional<std::string> out;
  } cases[] = {{"ps5", "PS5"},
               {"PS4", "PS4"},
               {"Ps4", "PS4"},
               {"ps5 ", std::nullopt},
               {"PS3", std::nullopt},
               {"", std::nullopt},
               {std::nullopt, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_console_device(c.in), c.out) << c.in.value_or("<none>");
}

TEST(RecorderHelpers, DeleteOrphanTitlesKeepsReferencedOnes) {
  Database db = open_test_database();
  ASSERT_TRUE(
      db.exec("INSERT INTO game_titles (id, name, name_key, created_at) VALUES (1, 'A', 'a', 0), (2, 'B', 'b', 0), "
              "(3, 'C', 'c', 0);"
              "INSERT INTO games (platform, app_id, name, first_seen_at, updated_at, title_id) VALUES "
              "('steam', 1, 'A', 0, 0, 1);"
              "INSERT INTO psn_titles (np_title_id, title_id, name, updated_at) VALUES ('X', 2, 'B', 0);"));
  ASSERT_TRUE(delete_orphan_titles(db));
  auto stmt = db.prepare("SELECT group_concat(id) FROM (SELECT id FROM game_titles ORDER BY id)");
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(stmt->text(0), "1,2");
}

}  // namespace
