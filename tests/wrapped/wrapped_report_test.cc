/*
 * Tests how load_wrapped builds a play report from a play database and how serialize_wrapped
 * writes it as JSON. The fixture fills the database through small helpers for titles, games,
 * sessions and tracked application sessions, then report() checks a request and loads it for a
 * chosen "now". Every instant is built by at() from a local calendar date in the fixed Berlin
 * zone, so period edges fall on local midnights. Most tests ask for "this_month" on December 13,
 * 2025, so the period is December 1 to 13 and the previous period is November 1 to 13.
 */
#include "wrapped/wrapped_report.h"

#include <gtest/gtest.h>

#include "commands/wrapped_json.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::ordered_json;

constexpr CalendarDate D(int y, int m, int d) { return CalendarDate{y, m, d}; }

// Seconds since local midnight go to local_to_unix, so 23:00 is 82,800. A missing result throws,
// and the test then aborts instead of running on a wrong instant.
int64_t at(CalendarDate date, int hour, int minute = 0) {
  auto t = local_to_unix({date, hour * 3'600 + minute * 60});
  if (!t) throw std::runtime_error("no such local time");
  return *t;
}

class WrappedReportTest : public ::testing::Test {
 protected:
  // Returns the title id, not the game row, and uses the name for both title fields. Sessions
  // refer to the game through the app id and platform given here.
  int64_t game(const std::string& name, int64_t app_id, const std::string& platform = "steam") {
    const int64_t t = add_title(db, name, name);
    add_game(db, {.platform = platform, .app_id = app_id, .name = name, .title_id = t});
    return t;
  }
  // The PlayStation entry's id, which its sessions carry as app id.
  int64_t psn_game(const std::string& name) {
    const int64_t t = add_title(db, name, name);
    return add_psn_title(db, {.np_title_id = "NP-" + name, .title_id = t, .name = name});
  }
  // The end is always start plus length, and every session gets the same game_name. The returned
  // session id is what longest_session is compared against.
  int64_t play(int64_t app_id, int64_t start, int64_t length, const std::string& platform = "steam",
               const std::string& source = "live") {
    return add_session(db, {.platform = platform,
                            .app_id = app_id,
                            .game_name = "rec",
                            .started_at = start,
                            .ended_at = start + length,
                            .source = source});
  }
  // Repeated calls for one exe are expected to leave one tracked app, so a later call keeps the
  // name and mode of the first. The session row finds its app id by exe_name through INSERT …
  // SELECT. It is always marked completed, with last_seen_at equal to its end.
  void app_use(const std::string& exe, const std::string& name, const std::string& mode, int64_t start,
               int64_t seconds) {
    exec_sql(db, "INSERT OR IGNORE INTO tracked_apps (exe_name, name, mode, created_at) VALUES ('" + exe + "', '" +
                     name + "', '" + mode + "', 1)");
    exec_sql(db,
             "INSERT INTO app_sessions (app_id, started_at, ended_at, last_seen_at, duration_seconds, status) "
             "SELECT id, " +
                 std::to_string(start) + ", " + std::to_string(start + seconds) + ", " +
                 std::to_string(start + seconds) + ", " + std::to_string(seconds) +
                 ", 'completed' FROM tracked_apps WHERE exe_name = '" + exe + "'");
  }
  // Either refusal throws with its text, so a test stops with the message instead of reading an
  // empty result.
  WrappedReport report(const std::string& key, int64_t now, std::optional<std::string> start = {},
                       std::optional<std::string> end = {}) {
    auto request = check_wrapped_request(key, start, end);
    if (!request) throw std::runtime_error(request.error().text);
    auto r = load_wrapped(db, *request, now);
    if (!r) throw std::runtime_error(r.error().display());
    return *r;
  }

  // Members are built in order, so the zone is already set when the database opens and when at()
  // runs.
  ScopedTimeZone tz{"Europe/Berlin"};
  Database db = open_play_database();
};

// The session runs from 23:00 on November 30 to 01:00 on December 1. Only the 3,600 seconds after
// midnight fall into December, but the average uses the whole 7,200.
TEST_F(WrappedReportTest, ASessionAcrossThePeriodsStartCountsItsPartButWhollyInTheAverage) {
  game("Night", 10);
  const int64_t started = at(D(2025, 11, 30), 23);
  const int64_t id = play(10, started, 7'200);
  const WrappedReport r = report("this_month", at(D(2025, 12, 13), 20));
  EXPECT_TRUE(r.has_data);
  EXPECT_EQ(r.total_seconds, 3'600);
  EXPECT_EQ(r.session_count, 1);
  EXPECT_EQ(r.average_session_seconds, 7'200);
  ASSERT_TRUE(r.longest_session);
  EXPECT_EQ(r.longest_session->session_id, id);
  // The longest session is reported with its clipped seconds but with its real start, which lies
  // before the period.
  EXPECT_EQ(r.longest_session->seconds, 3'600);
  EXPECT_EQ(r.longest_session->started_at, started);
  ASSERT_TRUE(r.most_active_day);
  EXPECT_EQ(format_date(r.most_active_day->date), "2025-12-01");
  EXPECT_EQ(r.gaming_days, 1);
  // The previous period (November 1 to 13) has nothing; the history began on November 30.
  EXPECT_EQ(format_date(r.previous.start_date), "2025-11-01");
  EXPECT_EQ(r.previous.total_seconds, 0);
  EXPECT_EQ(r.comparison_note, kShortHistoryNote);
}

TEST_F(WrappedReportTest, AnEmptyPeriodHasNullsAndSevenEmptyWeekdays) {
  game("Old", 10);
  play(10, at(D(2025, 10, 5), 18), 5'000);
  const WrappedReport r = report("this_month", at(D(2025, 12, 13), 20));
  const ordered_json j = serialize_wrapped(r);
  EXPECT_EQ(j["hasData"], false);
  EXPECT_EQ(j["totalSeconds"], 0);
  EXPECT_EQ(j["games"], ordered_json::array());
  EXPECT_EQ(j["platforms"], ordered_json::array());
  for (const char* key : {"longestSession", "mostActiveDay", "mostActiveWeekday", "mostPlayedPlatform", "comparison",
                          "comparisonNote", "apps"})
    EXPECT_TRUE(j[key].is_null()) << key;
  ASSERT_EQ(j["weekdays"].size(), 7u);
  for (int w = 0; w < 7; ++w)
    EXPECT_EQ(j["weekdays"][w].dump(), "{\"weekday\":" + std::to_string(w) + ",\"seconds\":0}");
  // The previous period keeps its dates and zero counts even when it has no data, unlike the nulls
  // checked above.
  EXPECT_EQ(
      j["previous"].dump(),
      R"({"startDate":"2025-11-01","endDate":"2025-11-13","totalSeconds":0,"sessionCount":0,"gamesPlayed":0,"gamingDays":0})");
}

TEST_F(WrappedReportTest, ComparisonAndItsNotes) {
  struct Case {
    const char* name;
    int64_t previous_seconds;  // played on November 3
    int64_t current_seconds;   // played on December 3
    std::optional<double> change;
    const char* note;
  };
  // The change is a percentage rounded to one decimal: 5,400 against 3,600 gives +50.0, and 3,600
  // against 5,400 gives -33.33…, kept as -33.3. 1,800 seconds in the previous period is enough and
  // 1,799 is not. With no play now there is no comparison and no note.
  const Case cases[] = {
      {"more", 3'600, 5'400, 50.0, nullptr},
      {"less", 5'400, 3'600, -33.3, nullptr},
      {"just enough before", 1'800, 3'600, 100.0, nullptr},
      {"too little before", 1'799, 3'600, std::nullopt, kLittlePlayNote},
      {"nothing now", 3'600, 0, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tables are emptied for each case, so sessions from an earlier case never reach a later
    // one.
    exec_sql(db, "DELETE FROM sessions; DELETE FROM games; DELETE FROM game_titles");
    game("Alpha", 10);
    // The history begins well before the previous period, so it is covered.
    play(10, at(D(2025, 9, 1), 12), 60);
    if (c.previous_seconds) play(10, at(D(2025, 11, 3), 12), c.previous_seconds);
    if (c.current_seconds) play(10, at(D(2025, 12, 3), 12), c.current_seconds);
    const WrappedReport r = report("this_month", at(D(2025, 12, 13), 20));
    EXPECT_EQ(r.previous.total_seconds, c.previous_seconds);
    if (c.change) {
      ASSERT_TRUE(r.comparison);
      EXPECT_DOUBLE_EQ(r.comparison->play_change_pct, *c.change);
      EXPECT_EQ(r.comparison->play_diff_seconds, c.current_seconds - c.previous_seconds);
      // In every case that has a comparison, each period holds one session on one day, so both
      // differences are zero.
      EXPECT_EQ(r.comparison->sessions_diff, 0);
      EXPECT_EQ(r.comparison->days_diff, 0);
    } else {
      EXPECT_FALSE(r.comparison);
    }
    EXPECT_EQ(r.comparison_note.value_or(""), c.note ? c.note : "");
  }
}

// Coverage is the share of the previous period's days from the first recorded session on. Counting
// from November 10 gives 11 of 20 days, which is refused, and counting from November 5 gives 16 of
// 20, which is accepted.
TEST_F(WrappedReportTest, CoverageCountsTheRecordedDaysOfThePreviousPeriod) {
  game("Alpha", 10);
  // First session ever on November 10; this month on the 20th compares with November 1 to 20:
  // 11 of 20 days recorded (0.55), no comparison.
  play(10, at(D(2025, 11, 10), 12), 7'200);
  play(10, at(D(2025, 12, 2), 12), 7'200);
  WrappedReport r = report("this_month", at(D(2025, 12, 20), 20));
  EXPECT_FALSE(r.comparison);
  EXPECT_EQ(r.comparison_note, kShortHistoryNote);
  // From November 5 on, 16 of 20 days (0.8) suffice.
  play(10, at(D(2025, 11, 5), 12), 60);
  r = report("this_month", at(D(2025, 12, 20), 20));
  EXPECT_TRUE(r.comparison);
  EXPECT_FALSE(r.comparison_note);
}

TEST_F(WrappedReportTest, DaysWeekdaysAndTheLongestSessionTakeTheEarliestOnATie) {
  game("Alpha", 10);
  game("Beta", 20);
  // December 2025: the 2nd is a Tuesday, the 6th a Saturday.
  play(10, at(D(2025, 12, 6), 10), 7'200);
  // This session is added after the December 6 one but starts earlier. It wins the tie for the
  // longest session, so the tie is broken by start and not by the order of insertion.
  const int64_t earlier = play(20, at(D(2025, 12, 2), 10), 7'200);
  const WrappedReport r = report("this_month", at(D(2025, 12, 13), 20));
  ASSERT_TRUE(r.most_active_day);
  EXPECT_EQ(format_date(r.most_active_day->date), "2025-12-02");
  EXPECT_EQ(r.most_active_day->value, 7'200);
  // Weekday indexes start at Monday as 0, so Tuesday is 1 and Saturday is 5.
  EXPECT_EQ(r.most_active_weekday, 1);
  EXPECT_EQ(r.weekdays[1], 7'200);
  EXPECT_EQ(r.weekdays[5], 7'200);
  ASSERT_TRUE(r.longest_session);
  EXPECT_EQ(r.longest_session->session_id, earlier);
  EXPECT_EQ(r.longest_session->name, "Beta");
  EXPECT_EQ(r.gaming_days, 2);
  EXPECT_EQ(r.games_played, 2);
  // Equal seconds: by name.
  ASSERT_EQ(r.games.size(), 2u);
  EXPECT_EQ(r.games[0].name, "Alpha");
  // Game shares are percentages (50.0 here), while the application shares below are fractions of
  // 1.
  EXPECT_DOUBLE_EQ(r.games[0].share, 50.0);
}

// Without any application session the whole apps block is absent, not an empty block.
TEST_F(WrappedReportTest, ApplicationUseCountsWholeSessionsThatStartInThePeriod) {
  game("Alpha", 10);
  play(10, at(D(2025, 12, 3), 12), 600);
  WrappedReport r = report("this_month", at(D(2025, 12, 13), 20));
  EXPECT_FALSE(r.apps);

  app_use("tunes.exe", "Tunes", "media", at(D(2025, 12, 4), 9), 400);
  app_use("tunes.exe", "Tunes", "media", at(D(2025, 12, 5), 9), 200);
  // This session starts at 23:50 on November 30 and its 300 seconds run into December. It still
  // counts for nothing, because only the start decides.
  app_use("chat.exe", "Chat", "focus", at(D(2025, 11, 30), 23, 50), 300);  // started before: not counted
  app_use("chat.exe", "Chat", "focus", at(D(2025, 12, 13), 19), 300);      // runs past now: whole
  app_use("idle.exe", "Idle", "running", at(D(2025, 12, 6), 9), 0);        // no seconds: no row
  r = report("this_month", at(D(2025, 12, 13), 20));
  ASSERT_TRUE(r.apps);
  EXPECT_EQ(r.apps->total_seconds, 900);
  EXPECT_EQ(r.apps->media_seconds, 600);
  EXPECT_EQ(r.apps->focus_seconds, 300);
  ASSERT_EQ(r.apps->apps.size(), 2u);
  EXPECT_EQ(r.apps->apps[0].exe_name, "tunes.exe");
  // Tunes adds up to 400 + 200 = 600 of 900 seconds, so it comes first; the Idle row with zero
  // seconds is dropped.
  EXPECT_DOUBLE_EQ(r.apps->apps[0].share, 600.0 / 900.0);
  EXPECT_DOUBLE_EQ(r.apps->apps[1].share, 300.0 / 900.0);
  const ordered_json j = serialize_wrapped(r)["apps"];
  EXPECT_EQ(j.dump(),
            R"({"totalSeconds":900,"mediaSeconds":600,"focusSeconds":300,"apps":[)"
            R"({"name":"Tunes","exeName":"tunes.exe","mode":"media","seconds":600,"share":0.6666666666666666},)"
            R"({"name":"Chat","exeName":"chat.exe","mode":"focus","seconds":300,"share":0.3333333333333333}]})");
}

// A psn session with source "estimated" adds to the console total and to that platform's estimated
// seconds, and adds nothing to the PC total.
TEST_F(WrappedReportTest, PlayStationTimeIsConsoleTime) {
  const int64_t console = psn_game("Console");
  play(console, at(D(2025, 12, 3), 12), 3'600, "psn", "estimated");
  const WrappedReport r = report("this_month", at(D(2025, 12, 13), 20));
  EXPECT_EQ(r.console_seconds, 3'600);
  EXPECT_EQ(r.pc_seconds, 0);
  EXPECT_EQ(r.most_played_platform, "psn");
  ASSERT_EQ(r.platforms.size(), 1u);
  EXPECT_EQ(r.platforms[0].estimated_seconds, 3'600);
}

TEST_F(WrappedReportTest, ReplyKeysInTheirOrder) {
  game("Alpha", 10);
  play(10, at(D(2025, 12, 3), 12), 3'600);
  // The custom end, December 31, is cut at today, December 13. That gives 13 days and a period
  // still in progress, as the "period" object shows.
  const ordered_json j = serialize_wrapped(report("custom", at(D(2025, 12, 13), 20), "2025-12-01", "2025-12-31"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"period",
                                            "hasData",
                                            "totalSeconds",
                                            "sessionCount",
                                            "gamesPlayed",
                                            "averageSessionSeconds",
                                            "gamingDays",
                                            "games",
                                            "longestSession",
                                            "mostActiveDay",
                                            "weekdays",
                                            "mostActiveWeekday",
                                            "previous",
                                            "comparison",
                                            "comparisonNote",
                                            "platforms",
                                            "mostPlayedPlatform",
                                            "pcSeconds",
                                            "consoleSeconds",
                                            "apps"}));
  EXPECT_EQ(j["period"].dump(),
            R"({"key":"custom","startDate":"2025-12-01","endDate":"2025-12-13","dayCount":13,"inProgress":true})");
  std::vector<std::string> longest;
  for (const auto& [k, v] : j["longestSession"].items()) longest.push_back(k);
  EXPECT_EQ(longest, (std::vector<std::string>{"sessionId", "titleId", "name", "art", "platform", "source", "startedAt",
                                               "seconds"}));
}

// The future check runs in load_wrapped even on an empty database, with the same text as
// resolve_wrapped_period.
TEST_F(WrappedReportTest, AFuturePeriodIsRefusedAfterTheHistoryIsRead) {
  auto request = check_wrapped_request("custom", "2025-12-14", "2025-12-20");
  ASSERT_TRUE(request);
  auto r = load_wrapped(db, *request, at(D(2025, 12, 13), 20));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Der Zeitraum liegt in der Zukunft.");
  // A span far before every session answers a report.
  game("Alpha", 10);
  play(10, at(D(2025, 12, 3), 12), 3'600);
  // A span before all history loads as a report with has_data false, not as a refusal.
  EXPECT_FALSE(report("custom", at(D(2025, 12, 13), 20), "0001-01-01", "0001-12-31").has_data);
}

}  // namespace
