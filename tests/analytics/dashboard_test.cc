/*
 * Tests the dashboard: ranking games from session history rows within a time window, choosing the
 * start of "today" on days with odd midnights, and the full record that load_dashboard builds from
 * a fixture database. Ranking tests call rank_top_games on hand-built rows. The fixture tests
 * insert titles, games, sessions and PSN titles, then check the serialized JSON under a fake
 * clock. A dropped table shows that a database error fails the whole record.
 */
#include "analytics/dashboard.h"

#include <gtest/gtest.h>

#include "commands/report_json.h"

#include "support/fake_clock.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"

namespace {

// Every row built here has source "live"; the other fields come from the arguments.
SessionHistoryRow row(int64_t title, const std::string& name, const std::string& platform, int64_t start, int64_t end) {
  SessionHistoryRow r;
  r.title_key = title;
  r.display_name = name;
  r.platform = platform;
  r.source = "live";
  r.start = start;
  r.end = end;
  return r;
}

// Ranking is by windowed seconds, descending. Ties go by name, ascending, so "Alpha" comes before
// "Alpha II" and both before "Beta".
TEST(RankTopGames, OrdersBySecondsThenName) {
  std::vector<SessionHistoryRow> rows = {
      row(1, "Beta", "steam", 0, 3'600),
      row(2, "Alpha", "steam", 10'000, 13'600),
      row(3, "Gamma", "steam", 20'000, 23'601),
      row(4, "Alpha II", "steam", 30'000, 33'600),
  };
  // INT64_MIN and INT64_MAX leave the window unbounded.
  auto ranked = rank_top_games(rows, INT64_MIN, INT64_MAX, 3 * 3'600 + 3'601);
  std::vector<std::string> names;
  for (const auto& g : ranked) names.push_back(g.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Gamma", "Alpha", "Alpha II", "Beta"}));
}

TEST(RankTopGames, WindowSharesAndPlatforms) {
  std::vector<SessionHistoryRow> rows = {
      row(7, "Long", "steam", 0, 7'200),
      row(8, "Duo", "steam", 5'000, 6'000),
      row(8, "Duo later name", "epic", 6'000, 7'000),
      row(9, "Outside", "steam", 8'000, 9'000),
  };
  // The window 5'400 to 7'500 clips "Long" to 1'800 seconds. It gives Duo 600 on steam plus 1'000
  // on epic, 1'600 in all, and excludes "Outside". The share is windowed seconds over the last
  // argument times 100, so 1'800 / 3 * 100 = 60'000.
  auto ranked = rank_top_games(rows, 5'400, 7'500, 3);
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(ranked[0].title_id, 7);
  EXPECT_EQ(ranked[0].seconds, 1'800);
  EXPECT_EQ(ranked[0].sessions, 1);
  // The average uses the full session length, 7'200, not the clipped 1'800.
  EXPECT_EQ(ranked[0].average_session_seconds, 7'200);
  EXPECT_EQ(ranked[0].share, 60'000.0);
  // The name comes from the title's first row, not from "Duo later name".
  EXPECT_EQ(ranked[1].name, "Duo");
  EXPECT_EQ(ranked[1].seconds, 1'600);
  EXPECT_EQ(ranked[1].average_session_seconds, 1'000);
  EXPECT_EQ(ranked[1].platforms, (std::vector<std::pair<std::string, int64_t>>{{"epic", 1'000}, {"steam", 600}}));

  // Platforms with equal seconds are ordered by platform name.
  auto equal = rank_top_games({row(8, "Duo", "steam", 0, 10), row(8, "Duo", "epic", 10, 20)}, 0, 100, 3);
  EXPECT_EQ(equal[0].platforms, (std::vector<std::pair<std::string, int64_t>>{{"epic", 10}, {"steam", 10}}));
  // Shares round to one decimal: 1 / 3 * 100 gives 33.3. A zero denominator gives 0.0 instead of
  // dividing.
  EXPECT_EQ(rank_top_games({row(1, "One", "steam", 0, 1)}, 0, 100, 3)[0].share, 33.3);
  EXPECT_EQ(rank_top_games({row(1, "One", "steam", 0, 1)}, 0, 100, 0)[0].share, 0.0);
  // 20 / 3 * 100 rounds to 666.7. Rows carry no art, so "art" serializes as null.
  EXPECT_EQ(serialize_top_game(equal[0]).dump(),
            R"({"titleId":8,"name":"Duo","art":null,"seconds":20,"sessions":2,"averageSessionSeconds":10,)"
            R"("share":666.7,"platforms":[{"platform":"epic","seconds":10},{"platform":"steam","seconds":10}]})");
}

TEST(DashboardTodayStart, FallsBackToRollingDayWithoutMidnight) {
  {
    ScopedTimeZone tz("America/Sao_Paulo");
    // 1541300400 is the day's first instant, at 01:00 local, so this is an hour later. The
    // expected start is a rolling 24 hours back, not that first instant.
    const int64_t now = 1541300400 + 3'600;  // 02:00 on 4 November 2018, a day without midnight
    EXPECT_EQ(dashboard_today_start(now), now - 86'400);
  }
  {
    ScopedTimeZone tz("America/Havana");
    // One minute before the 6th's midnight, today starts at the 5th's first midnight, 90'000 - 60
    // seconds earlier.
    EXPECT_EQ(dashboard_today_start(1699246800 - 60), 1699156800);
  }
}

// 30 March 2025, 10:00 in Berlin (the night lost an hour).
constexpr int64_t kNow = 1743321600;
// Midnight of 30 March, 32'400 seconds before kNow: nine elapsed hours reach 10:00 because an hour
// was skipped.
constexpr int64_t kMidnight = 1743289200;

// Members initialize in declaration order, so the Berlin zone is set before the database is
// opened.
class DashboardTest : public ::testing::Test {
 protected:
  // Creates a title and a game linked to it, and returns the title id.
  int64_t title_game(const std::string& name, int64_t app_id, const std::string& platform = "steam") {
    int64_t t = add_title(db, name, name);
    add_game(db, {.platform = platform, .app_id = app_id, .name = name, .title_id = t});
    return t;
  }
  // Adds a finished session lasting length seconds and returns its id.
  int64_t play(int64_t app_id, int64_t start, int64_t length, const std::string& platform = "steam") {
    return add_session(
        db,
        {.platform = platform, .app_id = app_id, .game_name = "rec", .started_at = start, .ended_at = start + length});
  }
  ScopedTimeZone tz{"Europe/Berlin"};
  Database db = open_play_database();
};

TEST_F(DashboardTest, RecordOnAFixtureDatabase) {
  title_game("Alpha", 10);
  title_game("Beta", 20);
  int64_t gamma = title_game("Gamma", 30);
  title_game("Alpha II", 40);
  int64_t duo = title_game("Duo", 50);
  add_game(db, {.platform = "epic", .app_id = 51, .name = "Duo Epic", .title_id = duo});
  int64_t night = title_game("Night", 60);
  title_game("Live", 70);
  play(10, 1'700'000'000, 3'600);
  play(20, 1'700'010'000, 3'600);
  play(30, 1'700'020'000, 3'601);
  play(40, 1'700'030'000, 3'600);
  play(50, 1'700'040'000, 1'000);
  play(51, 1'700'050'000, 1'000, "epic");
  play(60, kMidnight - 3'600, 5'400);  // 23:00 to 00:30
  add_session(db, {.app_id = 70, .game_name = "Live", .started_at = kNow - 3'600, .last_seen_at = kNow - 3'540});
  play(999, 1'700'060'000, 100);  // a game the library does not know
  int64_t future = play(20, kNow + 100, 50);
  int64_t ratchet = add_title(db, "Ratchet", "ratchet");
  add_psn_title(db, {.np_title_id = "PPSA1",
                     .title_id = ratchet,
                     .name = "Ratchet",
                     .play_duration_seconds = 36'000,
                     .imported_at = 1'700'000'000});
  add_psn_title(db, {.np_title_id = "PPSA2",
                     .title_id = ratchet,
                     .name = "Ratchet 2",
                     .play_duration_seconds = 0,
                     .imported_at = 1'700'000'000});
  add_psn_title(db, {.np_title_id = "PPSA3", .title_id = ratchet, .name = "Ratchet 3", .play_duration_seconds = 500});

  FakeClock clock(kNow);
  auto summary = load_dashboard(db, clock);
  ASSERT_TRUE(summary) << summary.error().display();
  const auto json = serialize_dashboard(*summary);
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"totalSeconds", "gamesPlayed", "sessionCount", "todaySeconds",
                                            "recentSessions", "topGames", "importedSeconds"}));
  // Four single sessions of 3'600 seconds plus the one extra second, Duo's 2'000, Night's 5'400
  // and the unknown app's 100. The running "Live" session supplies the fifth 3'600, counted up to
  // now. The future session adds nothing.
  EXPECT_EQ(json["totalSeconds"], 3'600 * 5 + 1 + 2'000 + 5'400 + 100);
  // The seven library titles played here, with Duo's two platforms counting once, plus the unknown
  // app 999.
  EXPECT_EQ(json["gamesPlayed"], 8);
  // Ten sessions exist, but the one starting after now is not counted.
  EXPECT_EQ(json["sessionCount"], 9);
  // Night's half hour after midnight plus the running hour.
  EXPECT_EQ(json["todaySeconds"], 1'800 + 3'600);
  // Only the 36'000 counts; the zero-duration title and the 500 from the title without an import
  // time do not.
  EXPECT_EQ(json["importedSeconds"], 36'000);
  // The recent list still includes the future session, which sorts first.
  ASSERT_EQ(json["recentSessions"].size(), 10u);
  EXPECT_EQ(json["recentSessions"][0]["id"], future);
  EXPECT_EQ(json["recentSessions"][1]["status"], "active");
  // Only five games appear, so "Live", at 3'600 seconds and sorting after "Beta", is cut. The
  // hard-coded ids 1, 2 and 4 assume titles get ids in insertion order starting at 1.
  EXPECT_EQ(
      json["topGames"].dump(),
      "[{\"titleId\":" + std::to_string(night) +
          R"(,"name":"Night","art":{"platform":"steam","id":60},"totalSeconds":5400,"sessionCount":1},)"
          "{\"titleId\":" +
          std::to_string(gamma) +
          R"(,"name":"Gamma","art":{"platform":"steam","id":30},"totalSeconds":3601,"sessionCount":1},)"
          R"({"titleId":1,"name":"Alpha","art":{"platform":"steam","id":10},"totalSeconds":3600,"sessionCount":1},)"
          R"({"titleId":4,"name":"Alpha II","art":{"platform":"steam","id":40},"totalSeconds":3600,"sessionCount":1},)"
          R"({"titleId":2,"name":"Beta","art":{"platform":"steam","id":20},"totalSeconds":3600,"sessionCount":1}])");
}

TEST_F(DashboardTest, EmptyHistoryStillListsNothing) {
  FakeClock clock(kNow);
  auto summary = load_dashboard(db, clock);
  ASSERT_TRUE(summary);
  // With no data, every count is zero and both lists serialize as empty arrays.
  EXPECT_EQ(serialize_dashboard(*summary).dump(),
            R"({"totalSeconds":0,"gamesPlayed":0,"sessionCount":0,"todaySeconds":0,"recentSessions":[],)"
            R"("topGames":[],"importedSeconds":0})");
}

TEST_F(DashboardTest, DatabaseErrorFailsTheRecord) {
  exec_sql(db, "DROP TABLE psn_titles");
  // build_dashboard takes the current time and today's start directly, bypassing the clock.
  auto summary = build_dashboard(db, {}, kNow, kMidnight);
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().kind, AppError::Kind::Database);
}

}  // namespace
