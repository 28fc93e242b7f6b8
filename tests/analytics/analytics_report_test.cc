/*
 * Tests load_analytics against hand-built session histories in Berlin time. A fixture adds titles,
 * game copies and sessions to a fresh play database, checks a range request against the local date
 * of now and reads the whole report. The cases cover sessions cut at range borders, daily, weekly
 * and monthly buckets, the previous-period comparison, platforms, the heat map, records, streaks,
 * lifetime totals with PlayStation imports, clock changes and ranges before 1970.
 * AnalyticsDefinitions then recomputes every figure by direct definitions from the raw history and
 * compares the two serialized reports member by member.
 */
#include "analytics/analytics_report.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "commands/analytics_json.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::ordered_json;

constexpr CalendarDate D(int y, int m, int d) { return CalendarDate{y, m, d}; }

// The instant of a local wall-clock time (the earlier of two).
int64_t at(CalendarDate date, int hour, int minute = 0) {
  // Throwing here, rather than dereferencing, makes a nonexistent spring-forward time fail the
  // test with a clear message.
  auto t = local_to_unix({date, hour * 3'600 + minute * 60});
  if (!t) throw std::runtime_error("no such local time");
  return *t;
}

// Renders each bucket as "first..last seconds sessions", so whole bucket lists can be compared as
// strings.
std::vector<std::string> bucket_texts(const std::vector<PeriodBucket>& buckets) {
  std::vector<std::string> out;
  for (const auto& b : buckets)
    out.push_back(format_date(b.date) + ".." + format_date(b.end_date) + " " + std::to_string(b.seconds) + "s " +
                  std::to_string(b.sessions));
  return out;
}

// Each test gets the Berlin zone and a fresh play database; tests that loop over cases reassign db
// to start again from an empty history.
class AnalyticsReportTest : public ::testing::Test {
 protected:
  // A title with one Steam (or other) copy.
  int64_t game(const std::string& name, int64_t app_id, const std::string& platform = "steam") {
    const int64_t t = add_title(db, name, name);
    add_game(db, {.platform = platform, .app_id = app_id, .name = name, .title_id = t});
    return t;
  }
  // Adds a finished session of `length` seconds to the copy app_id and returns the new session id.
  // Platform and source default to a live Steam row.
  int64_t play(int64_t app_id, int64_t start, int64_t length, const std::string& platform = "steam",
               const std::string& source = "live") {
    return add_session(db, {.platform = platform,
                            .app_id = app_id,
                            .game_name = "rec",
                            .started_at = start,
                            .ended_at = start + length,
                            .source = source});
  }
  // Checks the request against the local date of now, as a caller would, and turns any error into
  // an exception so the test fails showing its text.
  AnalyticsReport report(const std::string& key, int64_t now, std::optional<std::string> start = {},
                         std::optional<std::string> end = {}) {
    auto request = check_range_request(key, start, end, local_date_from_unix(now));
    if (!request) throw std::runtime_error(request.error().text);
    auto r = load_analytics(db, *request, now);
    if (!r) throw std::runtime_error(r.error().display());
    return *r;
  }

  ScopedTimeZone tz{"Europe/Berlin"};
  Database db = open_play_database();
};

// The session runs from 23:00 to 01:00. Today gets only the 3,600 s after midnight, but the
// average uses the full 7,200 s, and the overview total counts the whole session.
TEST_F(AnalyticsReportTest, TodayCountsOnlyThePartAfterMidnight) {
  game("Night", 10);
  const int64_t now = at(D(2025, 3, 12), 2);
  play(10, at(D(2025, 3, 11), 23), 7'200);
  AnalyticsReport r = report("today", now);
  EXPECT_EQ(r.summary.play_seconds, 3'600);
  EXPECT_EQ(r.summary.session_count, 1);
  EXPECT_EQ(r.summary.average_session_seconds, 7'200);
  EXPECT_EQ(bucket_texts(r.daily), (std::vector<std::string>{"2025-03-12..2025-03-12 3600s 1"}));
  EXPECT_EQ(r.overview.today_seconds, 3'600);
  EXPECT_EQ(r.overview.total_seconds, 7'200);
  // The session ran on two days: both are in the heat map, the longest day is the first.
  EXPECT_EQ(r.heatmap.back().seconds, 3'600);
  EXPECT_EQ(r.heatmap[r.heatmap.size() - 2].seconds, 3'600);
  EXPECT_EQ(format_date(r.records.longest_day->date), "2025-03-11");
  EXPECT_EQ(r.records.most_sessions_day->value, 1);
}

// The week through Wednesday 14:00 has three days. The comparison runs from Friday 00:00 to Sunday
// 14:00, so only the Friday session counts there. The session from Sunday 23:00 adds its 3,600 s
// after midnight to Monday. The month overview counts every March session in full.
TEST_F(AnalyticsReportTest, WeekOnAWednesdayAfternoon) {
  game("Alpha", 10);
  const int64_t now = at(D(2025, 3, 12), 14);
  play(10, at(D(2025, 2, 1), 10), 600);    // the history reaches back far enough
  play(10, at(D(2025, 3, 7), 20), 3'600);  // Friday before: in the comparison
  play(10, at(D(2025, 3, 9), 15), 3'600);  // Sunday after 14:00: outside it
  play(10, at(D(2025, 3, 9), 23), 7'200);  // over midnight into Monday
  play(10, at(D(2025, 3, 12), 9), 1'800);
  AnalyticsReport r = report("week", now);
  EXPECT_EQ(r.range.day_count, 3);
  EXPECT_EQ(bucket_texts(r.daily),
            (std::vector<std::string>{"2025-03-10..2025-03-10 3600s 1", "2025-03-11..2025-03-11 0s 0",
                                      "2025-03-12..2025-03-12 1800s 1"}));
  // Weekly and monthly buckets are cut to the range, so both span only 10 to 12 March.
  EXPECT_EQ(bucket_texts(r.weekly), (std::vector<std::string>{"2025-03-10..2025-03-12 5400s 2"}));
  EXPECT_EQ(bucket_texts(r.monthly), (std::vector<std::string>{"2025-03-10..2025-03-12 5400s 2"}));
  EXPECT_EQ(r.summary.active_days, 2);
  EXPECT_EQ(r.summary.average_session_seconds, (7'200 + 1'800) / 2);
  ASSERT_TRUE(r.comparison);
  EXPECT_EQ(format_date(r.comparison->start_date), "2025-03-07");
  EXPECT_EQ(format_date(r.comparison->end_date), "2025-03-09");
  // Friday 20:00 in full; Sunday from 15:00 lies after Sunday 14:00, the night session too.
  EXPECT_EQ(r.comparison->play_seconds, 3'600);
  EXPECT_EQ(r.comparison->session_count, 1);
  EXPECT_EQ(r.comparison->games_played, 1);
  EXPECT_EQ(r.overview.week_seconds, 5'400);
  EXPECT_EQ(r.overview.month_seconds, 3'600 + 3'600 + 7'200 + 1'800);
}

// The session from 23:00 on 28 February to 01:00 on 1 March splits over the two month buckets, one
// hour each. It lies whole in the week from 24 February, and each bucket counts it as one session.
TEST_F(AnalyticsReportTest, BucketsOfEveryKindTouchingTheRange) {
  game("Alpha", 10);
  const int64_t now = at(D(2025, 3, 12), 14);
  play(10, at(D(2025, 2, 28), 23), 7'200);  // over the month's end
  AnalyticsReport last30 = report("last30", now);
  EXPECT_EQ(bucket_texts(last30.monthly),
            (std::vector<std::string>{"2025-02-11..2025-02-28 3600s 1", "2025-03-01..2025-03-12 3600s 1"}));
  ASSERT_EQ(last30.weekly.size(), 5u);
  EXPECT_EQ(bucket_texts(last30.weekly)[0], "2025-02-11..2025-02-16 0s 0");
  EXPECT_EQ(bucket_texts(last30.weekly)[2], "2025-02-24..2025-03-02 7200s 1");  // one session, once
  EXPECT_EQ(bucket_texts(last30.weekly)[4], "2025-03-10..2025-03-12 0s 0");
  EXPECT_EQ(last30.daily.size(), 30u);

  // A finished custom range ends at the midnight after its last day.
  AnalyticsReport feb = report("custom", now, "2025-02-27", "2025-02-28");
  EXPECT_EQ(feb.range.end, at(D(2025, 3, 1), 0));
  EXPECT_EQ(bucket_texts(feb.daily),
            (std::vector<std::string>{"2025-02-27..2025-02-27 0s 0", "2025-02-28..2025-02-28 3600s 1"}));
  EXPECT_EQ(feb.summary.play_seconds, 3'600);
  EXPECT_EQ(feb.summary.average_session_seconds, 7'200);
  EXPECT_EQ(feb.hours.days, 2);
  EXPECT_EQ(feb.hours.matrix[4][23], 3'600);  // a Friday, 23:00
}

// has_data depends on the whole history, so it stays true even though the month holds no play.
// Every list and total of the range is empty or zero.
TEST_F(AnalyticsReportTest, MonthWithoutPlay) {
  game("Alpha", 10);
  const int64_t now = at(D(2025, 3, 12), 14);
  play(10, at(D(2025, 1, 5), 10), 3'600);
  AnalyticsReport r = report("month", now);
  EXPECT_TRUE(r.has_data);
  EXPECT_EQ(r.daily.size(), 12u);
  for (const auto& d : r.daily) EXPECT_EQ(d.seconds, 0);
  EXPECT_EQ(r.summary.active_days, 0);
  EXPECT_TRUE(r.top_games.empty());
  EXPECT_TRUE(r.platforms.empty());
  EXPECT_FALSE(r.most_played_platform);
  EXPECT_EQ(r.hours.total_seconds, 0);
  ASSERT_TRUE(r.comparison);  // the history covers February
  EXPECT_EQ(r.comparison->play_seconds, 0);
  EXPECT_EQ(r.comparison->average_session_seconds, 0);
}

// With only imported PlayStation time and no sessions, has_data is false, all falls back to today,
// and there is no comparison. The 36,000 imported seconds still appear in the lifetime totals
// under psn.
TEST_F(AnalyticsReportTest, EmptyHistory) {
  const int64_t now = at(D(2025, 3, 12), 14);
  int64_t ratchet = add_title(db, "Ratchet", "ratchet");
  add_psn_title(db, {.np_title_id = "PPSA1",
                     .title_id = ratchet,
                     .name = "Ratchet",
                     .play_duration_seconds = 36'000,
                     .imported_at = now - 86'400});
  AnalyticsReport r = report("all", now);
  EXPECT_FALSE(r.has_data);
  EXPECT_EQ(r.range.start_date, D(2025, 3, 12));
  EXPECT_EQ(r.range.day_count, 1);
  EXPECT_FALSE(r.comparison);
  EXPECT_GE(r.heatmap.size(), 365u);
  EXPECT_LE(r.heatmap.size(), 371u);
  for (const auto& c : r.heatmap) EXPECT_EQ(c.level, 0);
  EXPECT_EQ(r.heatmap_max_seconds, 0);
  const ordered_json json = serialize_analytics(r);
  EXPECT_EQ(json["records"].dump(),
            R"({"longestSession":null,"longestDay":null,"mostPlayedGame":null,"mostSessionsDay":null,)"
            R"("longestStreak":null,"currentStreak":null})");
  EXPECT_EQ(json["lifetime"].dump(),
            R"({"totalSeconds":36000,"liveSeconds":0,"estimatedSeconds":0,"manualSeconds":0,"importedSeconds":36000,)"
            R"("platforms":[{"platform":"psn","seconds":36000}]})");
  EXPECT_EQ(json["comparison"], nullptr);
  EXPECT_EQ(json["mostPlayedPlatform"], nullptr);
  EXPECT_FALSE(report("last7", now).comparison);
}

// The previous period counts only when the history covers four fifths of it.
TEST_F(AnalyticsReportTest, ComparisonNeedsFourFifthsOfThePeriod) {
  struct Case {
    std::string key;
    int first_days_ago;
    bool compared;
  };
  // For today, the previous period is yesterday 00:00 to 14:00, and its first fifth ends at 02:48.
  // A session yesterday at 00:30 covers it; one today at 00:30 does not. all never compares.
  const Case cases[] = {
      {"last7", 10, false},   // the previous week began 13 days ago; its first fifth lies before
      {"last30", 10, false},  // the history
      {"last7", 12, true},    // 13 days ago + 7 × 24 h / 5 ≈ 11.6 days ago
      {"last7", 13, true},   {"today", 1, true}, {"today", 0, false}, {"all", 400, false},
  };
  const int64_t now = at(D(2025, 3, 12), 14);
  for (const auto& c : cases) {
    // A fresh database per case, so that case's single session alone makes up the history.
    db = open_play_database();
    game("Alpha", 10);
    play(10, at(add_days(D(2025, 3, 12), -c.first_days_ago), 0, 30), 600);
    AnalyticsReport r = report(c.key, now);
    EXPECT_EQ(r.comparison.has_value(), c.compared) << c.key << " " << c.first_days_ago;
  }
}

// Only psn counts as console time; epic and steam count as PC time. Platforms are ordered by
// seconds, and the 3,000-second tie lists epic before steam. A source other than manual or
// estimated counts as live, and each share is a percentage of the range's play time with one
// decimal.
TEST_F(AnalyticsReportTest, PlatformsAndConsoleShare) {
  game("Alpha", 10);
  const int64_t ps = add_title(db, "Astro", "astro");
  const int64_t psn = add_psn_title(db, {.np_title_id = "PPSA9", .title_id = ps, .name = "Astro"});
  const int64_t now = at(D(2025, 3, 12), 14);
  play(psn, at(D(2025, 3, 11), 10), 3'000, "psn", "estimated");
  play(psn, at(D(2025, 3, 11), 20), 1'000, "psn", "estimated");
  AnalyticsReport only_psn = report("last7", now);
  EXPECT_EQ(only_psn.console_seconds, 4'000);
  EXPECT_EQ(only_psn.pc_seconds, 0);
  EXPECT_EQ(only_psn.most_played_platform, "psn");

  play(10, at(D(2025, 3, 12), 8), 2'000);
  play(10, at(D(2025, 3, 12), 10), 1'000, "steam", "manual");
  // The epic copy is attached to title 1, the one created for Alpha, so Alpha ranks once with
  // seconds for each platform and a 60 percent share.
  add_game(db, {.platform = "epic", .app_id = 77, .name = "Alpha Epic", .title_id = 1});
  play(77, at(D(2025, 3, 12), 12), 3'000, "epic", "anything");
  AnalyticsReport r = report("last7", now);
  const ordered_json json = serialize_analytics(r);
  EXPECT_EQ(json["platforms"].dump(),
            R"([{"platform":"psn","seconds":4000,"liveSeconds":0,"estimatedSeconds":4000,"manualSeconds":0,)"
            R"("sessions":2,"share":40.0},)"
            R"({"platform":"epic","seconds":3000,"liveSeconds":3000,"estimatedSeconds":0,"manualSeconds":0,)"
            R"("sessions":1,"share":30.0},)"
            R"({"platform":"steam","seconds":3000,"liveSeconds":2000,"estimatedSeconds":0,"manualSeconds":1000,)"
            R"("sessions":2,"share":30.0}])");
  EXPECT_EQ(r.console_seconds, 4'000);
  EXPECT_EQ(r.pc_seconds, 6'000);
  ASSERT_EQ(r.top_games.size(), 2u);
  EXPECT_EQ(r.top_games[0].name, "Alpha");
  EXPECT_EQ(r.top_games[0].platforms,
            (std::vector<std::pair<std::string, int64_t>>{{"epic", 3'000}, {"steam", 3'000}}));
  EXPECT_EQ(r.top_games[0].share, 60.0);
  EXPECT_EQ(r.summary.games_played, 2);
}

// The heat map always starts on the Monday of the week that holds today minus 364 days.
TEST_F(AnalyticsReportTest, HeatmapBoundsFollowTheWeekStart) {
  // The todays include a Monday, a Wednesday, a Sunday, a leap day and New Year's Day. The Monday
  // start therefore moves back between zero and six days, and the map holds between 365 and 371
  // cells.
  const CalendarDate todays[] = {D(2025, 3, 10), D(2025, 3, 12), D(2025, 3, 16), D(2024, 2, 29), D(2025, 1, 1)};
  for (CalendarDate today : todays) {
    AnalyticsReport r = report("today", at(today, 12));
    ASSERT_FALSE(r.heatmap.empty());
    EXPECT_EQ(weekday_index(r.heatmap.front().date), 0) << format_date(today);
    EXPECT_EQ(r.heatmap.front().date, week_start(add_days(today, -364))) << format_date(today);
    EXPECT_EQ(r.heatmap.back().date, today);
    EXPECT_EQ(r.heatmap.size(), static_cast<size_t>(days_between(r.heatmap.front().date, today) + 1));
    EXPECT_GE(r.heatmap.size(), 365u);
    EXPECT_LE(r.heatmap.size(), 371u);
  }
}

// Levels step at whole hours: under 3,600 s is level 1, 3,600 to 10,799 is level 2, 10,800 and
// more is level 3, and zero is level 0. The session eight days ago from 22:00 to 02:00 gives 7,200
// s to each of its two days and counts as one session on both.
TEST_F(AnalyticsReportTest, HeatLevelsAndNightSessions) {
  game("Alpha", 10);
  const CalendarDate today = D(2025, 3, 12);
  const int64_t now = at(today, 23, 59);
  struct Day {
    int days_ago;
    int64_t seconds;
    int level;
  };
  const Day days[] = {{1, 3'599, 1}, {2, 3'600, 2}, {3, 10'799, 2}, {4, 10'800, 3}, {5, 0, 0}};
  for (const auto& d : days)
    if (d.seconds > 0) play(10, at(add_days(today, -d.days_ago), 9), d.seconds);
  play(10, at(add_days(today, -8), 22), 4 * 3'600);  // 22:00 to 02:00
  AnalyticsReport r = report("today", now);
  // Cells are counted back from the last heat-map cell, which is today.
  auto cell = [&](int days_ago) { return r.heatmap[r.heatmap.size() - 1 - static_cast<size_t>(days_ago)]; };
  for (const auto& d : days) {
    EXPECT_EQ(cell(d.days_ago).seconds, d.seconds) << d.days_ago;
    EXPECT_EQ(cell(d.days_ago).level, d.level) << d.days_ago;
  }
  EXPECT_EQ(cell(8).seconds, 7'200);
  EXPECT_EQ(cell(8).sessions, 1);
  EXPECT_EQ(cell(7).seconds, 7'200);
  EXPECT_EQ(cell(7).sessions, 1);
  EXPECT_EQ(r.heatmap_max_seconds, 10'800);
}

// Of two sessions with equal length, the one that started first is the longest. Of the two 5-hour
// days, 1 and 3 February, the earlier date wins. The most-sessions day is 5 February with three
// sessions. Most played game is judged over the whole history.
TEST_F(AnalyticsReportTest, RecordsAndTheirTies) {
  game("Alpha", 10);
  game("Beta", 20);
  const CalendarDate today = D(2025, 3, 12);
  const int64_t now = at(today, 20);
  // Two sessions of the same full length: the one that started first is the longest.
  const int64_t first = play(20, at(D(2025, 2, 1), 10), 5 * 3'600);
  play(10, at(D(2025, 2, 3), 10), 5 * 3'600);
  // Two days of 5 hours (1 and 3 February); 5 February has three shorter sessions.
  play(10, at(D(2025, 2, 5), 8), 600);
  play(10, at(D(2025, 2, 5), 12), 600);
  play(20, at(D(2025, 2, 5), 16), 600);
  // Two sessions starting together with equal length: the later row wins.
  play(10, at(D(2025, 2, 7), 10), 3'600);
  play(20, at(D(2025, 2, 7), 10), 3'600);
  AnalyticsReport r = report("all", now);
  ASSERT_TRUE(r.records.longest_session);
  EXPECT_EQ(r.records.longest_session->session_id, first);
  EXPECT_EQ(r.records.longest_session->name, "Beta");
  EXPECT_EQ(r.records.longest_session->seconds, 5 * 3'600);
  EXPECT_EQ(format_date(r.records.longest_day->date), "2025-02-01");
  EXPECT_EQ(r.records.longest_day->value, 5 * 3'600);
  EXPECT_EQ(format_date(r.records.most_sessions_day->date), "2025-02-05");
  EXPECT_EQ(r.records.most_sessions_day->value, 3);
  ASSERT_TRUE(r.records.most_played_game);
  EXPECT_EQ(r.records.most_played_game->name, "Alpha");
  EXPECT_EQ(r.records.most_played_game->seconds, 5 * 3'600 + 1'200 + 3'600);
  EXPECT_EQ(r.records.most_played_game->share, 50.7);  // 22,800 of 45,000

  db = open_play_database();
  game("Alpha", 10);
  game("Beta", 20);
  const int64_t a = play(10, at(D(2025, 2, 7), 10), 3'600);
  const int64_t b = play(20, at(D(2025, 2, 7), 10), 3'600);
  // b was inserted after a, so its id is larger; with equal start and length, the later row wins.
  EXPECT_LT(a, b);
  EXPECT_EQ(report("all", now).records.longest_session->session_id, b);
}

// Days are counted back from today. A current streak exists only when its last day is today or
// yesterday. Of two equally long runs, the longest streak is the earlier one.
TEST_F(AnalyticsReportTest, Streaks) {
  struct Case {
    const char* what;
    std::vector<int> played_days_ago;
    std::optional<std::string> longest;  // "days start..end"
    std::optional<std::string> current;
  };
  const Case cases[] = {
      {"today and the two days before", {0, 1, 2}, "3 2025-03-10..2025-03-12", "3 2025-03-10..2025-03-12"},
      {"three days up to yesterday", {1, 2, 3}, "3 2025-03-09..2025-03-11", "3 2025-03-09..2025-03-11"},
      {"last play two days ago", {2, 3, 4}, "3 2025-03-08..2025-03-10", std::nullopt},
      {"two runs of five: the earlier",
       {0, 1, 2, 3, 4, 10, 11, 12, 13, 14},
       "5 2025-02-26..2025-03-02",
       "5 2025-03-08..2025-03-12"},
      {"a longer later run", {0, 1, 2, 3, 10, 11}, "4 2025-03-09..2025-03-12", "4 2025-03-09..2025-03-12"},
      {"one day", {5}, "1 2025-03-07..2025-03-07", std::nullopt},
      {"nothing", {}, std::nullopt, std::nullopt},
  };
  const CalendarDate today = D(2025, 3, 12);
  auto text = [](const std::optional<Streak>& s) -> std::optional<std::string> {
    if (!s) return std::nullopt;
    return std::to_string(s->days) + " " + format_date(s->start_date) + ".." + format_date(s->end_date);
  };
  for (const auto& c : cases) {
    db = open_play_database();
    game("Alpha", 10);
    // One 10-minute session at 10:00 on each played day.
    for (int d : c.played_days_ago) play(10, at(add_days(today, -d), 10), 600);
    AnalyticsReport r = report("today", at(today, 18));
    EXPECT_EQ(text(r.records.longest_streak), c.longest) << c.what;
    EXPECT_EQ(text(r.records.current_streak), c.current) << c.what;
  }
}

// A PlayStation row of an imported title counts in lifetime only after the import instant, because
// the imported total already holds the time before it. The session from t − 1,800 adds 1,800 s,
// and the one ending at t − 3,600 adds 0. P2 has no import and counts whole, which gives psn 1,800
// + 600 + 36,000 = 38,400.
TEST_F(AnalyticsReportTest, LifetimeCountsPlayStationTimeAfterItsImportOnly) {
  const CalendarDate today = D(2025, 3, 12);
  const int64_t now = at(today, 20);
  const int64_t t = at(D(2025, 3, 1), 12);
  const int64_t astro = add_title(db, "Astro", "astro");
  const int64_t imported = add_psn_title(
      db,
      {.np_title_id = "PPSA1", .title_id = astro, .name = "Astro", .play_duration_seconds = 36'000, .imported_at = t});
  const int64_t other = add_psn_title(db, {.np_title_id = "PPSA2", .title_id = astro, .name = "Astro 2"});
  play(imported, t - 1'800, 3'600, "psn", "estimated");
  play(imported, t - 7'200, 3'600, "psn", "estimated");  // before the import: all in the imported total
  play(other, t - 1'800, 600, "psn", "estimated");       // a title without import counts in full
  game("Alpha", 10);
  play(10, t, 1'000);
  play(10, t + 5'000, 500, "steam", "manual");
  play(imported, t + 9'000, 100, "steam", "live");  // a Steam row with that number is no PlayStation row
  AnalyticsReport r = report("all", now);
  EXPECT_EQ(r.lifetime.estimated_seconds, 1'800 + 600);
  EXPECT_EQ(r.lifetime.imported_seconds, 36'000);
  EXPECT_EQ(r.lifetime.live_seconds, 1'100);
  EXPECT_EQ(r.lifetime.manual_seconds, 500);
  EXPECT_EQ(r.lifetime.total_seconds, 2'400 + 36'000 + 1'100 + 500);
  EXPECT_EQ(r.lifetime.platforms, (std::vector<std::pair<std::string, int64_t>>{{"psn", 38'400}, {"steam", 1'600}}));
  // The range figures count the recorded time in full.
  EXPECT_EQ(r.summary.play_seconds, 3'600 * 2 + 600 + 1'000 + 500 + 100);
  EXPECT_EQ(r.overview.total_seconds, r.summary.play_seconds);
}

// On 30 March, the session from 01:00 lasts two real hours and ends at 04:00 local, with hour 2
// empty. The session from 23:00 the day before adds one hour to each day, so 30 March has 3,600 +
// 7,200 = 10,800 s over two sessions.
TEST_F(AnalyticsReportTest, DaylightSavingDays) {
  game("Alpha", 10);
  // 30 March 2025 has 23 hours: a session from 01:00 to 04:00 local runs two hours.
  const int64_t spring = at(D(2025, 3, 30), 1);
  play(10, spring, 7'200);
  play(10, at(D(2025, 3, 29), 23), 7'200);  // 23:00 to 01:00
  AnalyticsReport r = report("last7", at(D(2025, 3, 31), 10));
  EXPECT_EQ(bucket_texts(r.daily)[4], "2025-03-29..2025-03-29 3600s 1");
  EXPECT_EQ(bucket_texts(r.daily)[5], "2025-03-30..2025-03-30 10800s 2");
  EXPECT_EQ(r.hours.matrix[6][0], 3'600);  // Sunday 00:00-01:00
  EXPECT_EQ(r.hours.matrix[6][1], 3'600);
  EXPECT_EQ(r.hours.matrix[6][2], 0);  // did not exist
  EXPECT_EQ(r.hours.matrix[6][3], 3'600);

  // 26 October 2025 has 25 hours; the repeated hour collects both passes.
  db = open_play_database();
  game("Alpha", 10);
  play(10, at(D(2025, 10, 26), 0), 25 * 3'600);
  AnalyticsReport fall = report("custom", at(D(2025, 10, 28), 10), "2025-10-26", "2025-10-26");
  EXPECT_EQ(bucket_texts(fall.daily), (std::vector<std::string>{"2025-10-26..2025-10-26 90000s 1"}));
  EXPECT_EQ(fall.range.end - fall.range.start, 90'000);
  EXPECT_EQ(fall.hours.matrix[6][2], 7'200);
  EXPECT_EQ(fall.hours.total_seconds, 90'000);
  EXPECT_EQ(fall.heatmap[fall.heatmap.size() - 3].seconds, 90'000);
  EXPECT_EQ(fall.heatmap[fall.heatmap.size() - 3].level, 3);
}

// The session with only last_seen_at counts up to now (1,800 s), and the unknown app adds 1,000 s
// under its own name. The session starting after now and the zero-length one are left out of both
// count and seconds.
TEST_F(AnalyticsReportTest, RunningAndUncountedSessions) {
  game("Alpha", 10);
  const int64_t now = at(D(2025, 3, 12), 14);
  add_session(db, {.app_id = 10, .game_name = "Alpha", .started_at = now - 1'800, .last_seen_at = now - 1'700});
  play(10, now + 100, 600);  // starts in the future
  play(10, now - 7'200, 0);  // no length
  add_session(db, {.app_id = 99, .game_name = "Unknown", .started_at = now - 9'000, .ended_at = now - 8'000});
  AnalyticsReport r = report("today", now);
  EXPECT_EQ(r.summary.session_count, 2);
  EXPECT_EQ(r.summary.play_seconds, 1'800 + 1'000);
  ASSERT_EQ(r.top_games.size(), 2u);
  EXPECT_EQ(r.top_games[0].name, "Alpha");
  EXPECT_EQ(r.top_games[1].name, "Unknown");
  EXPECT_LT(r.top_games[1].title_id, 0);  // a session without title ranks on its own
}

// Ranges long before any session, even before 1970, are reports like any other.
TEST_F(AnalyticsReportTest, RangesFarBeforeTheHistory) {
  game("Alpha", 10);
  const int64_t now = at(D(2025, 3, 12), 14);
  play(10, at(D(2025, 3, 1), 10), 600);
  struct Case {
    const char* start;
    const char* end;
    int64_t days;
  };
  // Years 0001 to 0010 span 3,652 days, with 4 and 8 as leap years. Year 0 is a leap year in the
  // proleptic Gregorian calendar, so 28 February to 1 March of that year is three days.
  const Case cases[] = {
      {"0001-01-01", "0010-12-31", 3'652}, {"1969-12-25", "1970-01-05", 12}, {"0000-02-28", "0000-03-01", 3}};
  for (const auto& c : cases) {
    AnalyticsReport r = report("custom", now, c.start, c.end);
    EXPECT_EQ(r.range.day_count, c.days) << c.start;
    EXPECT_EQ(r.daily.size(), static_cast<size_t>(c.days)) << c.start;
    EXPECT_EQ(format_date(r.daily.front().date), c.start);
    EXPECT_EQ(r.summary.play_seconds, 0) << c.start;
    EXPECT_FALSE(r.comparison) << c.start;  // the history covers nothing of the period before
    EXPECT_TRUE(r.has_data);
    // Records come from the whole history, not the range, so the March session is still the
    // longest.
    EXPECT_EQ(r.records.longest_session->seconds, 600);
  }
}

// Every figure of the report against the definitions, computed the slow way from the session
// history, on a random history with clock changes, for each range key.
class AnalyticsDefinitions : public AnalyticsReportTest {
 protected:
  // Builds a fixed-seed history of 12 titles, every fourth of them on epic, plus two PlayStation
  // copies of one title (one imported 200 days before now), a library game without a title, and
  // sessions of apps without any game. Of the 1,500 random spans, picks 0 to 11 go to the titles
  // (pick 5 as manual), 12 to 14 to the console copies, 15 and 16 to the library game, and the
  // rest to apps of their own.
  void SetUp() override {
    std::mt19937_64 rng(20250330);
    for (int i = 0; i < 12; ++i) game("Title " + std::to_string(i), 100 + i, i % 4 == 3 ? "epic" : "steam");
    const int64_t psn_title = add_title(db, "Console", "console");
    psn_ids.push_back(add_psn_title(db, {.np_title_id = "P1",
                                         .title_id = psn_title,
                                         .name = "Console",
                                         .play_duration_seconds = 50'000,
                                         .imported_at = now - 200 * 86'400}));
    psn_ids.push_back(add_psn_title(db, {.np_title_id = "P2", .title_id = psn_title, .name = "Console 2"}));
    add_game(db, {.app_id = 500, .name = "Untitled library game"});
    std::uniform_int_distribution<int64_t> when(now - 800 * 86'400, now - 60), length(60, 10 * 3'600);
    std::uniform_int_distribution<int> pick(0, 19);
    // Recorded in time order, as the tracker writes them; hand-entered ones come later.
    std::vector<std::pair<int64_t, int64_t>> spans(1'500);
    for (auto& s : spans) s = {when(rng), length(rng)};
    // Only the first 1,460 spans are sorted, so the 40 manual rows have later ids than sessions
    // that start after them.
    std::sort(spans.begin(), spans.end() - 40);
    for (size_t i = 0; i < spans.size(); ++i) {
      const auto [start, len] = spans[i];
      const int p = pick(rng);
      if (i >= spans.size() - 40)
        play(100 + p % 12, start, len, p % 12 % 4 == 3 ? "epic" : "steam", "manual");
      else if (p < 12)
        play(100 + p, start, len, p % 4 == 3 ? "epic" : "steam", p == 5 ? "manual" : "live");
      else if (p < 15)
        play(psn_ids[static_cast<size_t>(p % 2)], start, len, "psn", "estimated");
      else if (p < 17)
        play(500, start, len);
      else
        add_session(db, {.app_id = 900 + static_cast<int64_t>(i),
                         .game_name = "Own " + std::to_string(i),
                         .started_at = start,
                         .ended_at = start + len});
    }
    // A running session and one starting after now, as in the direct tests.
    add_session(db, {.app_id = 101, .game_name = "x", .started_at = now - 5'000, .last_seen_at = now - 4'000});
    play(102, now + 10, 100);
  }

  // The report built from the definitions.
  AnalyticsReport expected(const RangeRequest& request) {
    // The history rows as the loader returns them, cut at now; the first row's start is taken as
    // the earliest history instant.
    auto rows = *load_session_history(db, now);
    const CalendarDate today = local_date_from_unix(now);
    std::optional<int64_t> earliest;
    if (!rows.empty()) earliest = rows.front().start;
    AnalyticsReport r;
    r.generated_at = now;
    r.has_data = !rows.empty();
    r.range = resolve_range(request, now, earliest);
    // S and E bound the range. ov gives a row's overlap with [a, b) and is zero or negative when
    // they do not meet.
    const int64_t S = r.range.start, E = r.range.end;
    auto ov = [](const SessionHistoryRow& row, int64_t a, int64_t b) {
      return std::min(row.end, b) - std::max(row.start, a);
    };
    std::vector<SessionHistoryRow> range_rows;
    // Overview totals take full lengths for the total and overlaps up to now for today, week and
    // month. Rows that overlap the range at all are kept for the range figures.
    for (const auto& row : rows) {
      r.overview.total_seconds += row.end - row.start;
      r.overview.today_seconds += std::max<int64_t>(0, ov(row, local_midnight(today), now));
      r.overview.week_seconds += std::max<int64_t>(0, ov(row, local_midnight(week_start(today)), now));
      r.overview.month_seconds += std::max<int64_t>(0, ov(row, local_midnight(first_of_month(today)), now));
      if (ov(row, S, E) > 0) range_rows.push_back(row);
    }
    // Makes one bucket per calendar unit touching [first, last]. start_of aligns the first bucket,
    // next steps to the following one, and bucket dates are cut to the range. A row counts once in
    // each bucket it overlaps, with only its overlapping seconds.
    auto buckets = [&](const std::vector<SessionHistoryRow>& in, CalendarDate first, CalendarDate last, int64_t a,
                       int64_t b, CalendarDate (*start_of)(CalendarDate), CalendarDate (*next)(CalendarDate)) {
      std::vector<PeriodBucket> out;
      for (CalendarDate bs = start_of(first); bs <= last; bs = next(bs)) {
        const CalendarDate ns = next(bs);
        PeriodBucket bucket{std::max(first, bs), std::min(last, add_days(ns, -1))};
        const int64_t from = std::max(local_midnight(bs), a), to = std::min(local_midnight(ns), b);
        for (const auto& row : in) {
          if (from >= to || ov(row, from, to) <= 0) continue;
          bucket.seconds += ov(row, from, to);
          bucket.sessions += 1;
        }
        out.push_back(bucket);
      }
      return out;
    };
    auto same = [](CalendarDate d) { return d; };
    auto week7 = [](CalendarDate d) { return add_days(d, 7); };
    r.daily = buckets(range_rows, r.range.start_date, r.range.end_date, S, E, same, next_day);
    r.weekly = buckets(range_rows, r.range.start_date, r.range.end_date, S, E, week_start, week7);
    r.monthly = buckets(range_rows, r.range.start_date, r.range.end_date, S, E, first_of_month, first_of_next_month);
    std::set<int64_t> titles;
    int64_t lengths = 0;
    for (const auto& row : range_rows) {
      r.summary.play_seconds += ov(row, S, E);
      lengths += row.end - row.start;
      titles.insert(row.title_key);
    }
    r.summary.session_count = static_cast<int64_t>(range_rows.size());
    // The average uses full session lengths; a range without sessions gives 0 instead of dividing
    // by zero.
    r.summary.average_session_seconds = range_rows.empty() ? 0 : lengths / r.summary.session_count;
    r.summary.games_played = static_cast<int64_t>(titles.size());
    for (const auto& d : r.daily) r.summary.active_days += d.seconds > 0;
    r.top_games = rank_top_games(range_rows, S, E, r.summary.play_seconds);

    // The heat map covers the whole history, not the range, from the Monday of the week that holds
    // today minus 364 days up to now.
    const CalendarDate heat_first = week_start(add_days(today, -364));
    for (const auto& b : buckets(rows, heat_first, today, local_midnight(heat_first), now, same, next_day)) {
      r.heatmap.push_back({b.date, b.seconds, b.sessions, heat_level(b.seconds)});
      r.heatmap_max_seconds = std::max(r.heatmap_max_seconds, b.seconds);
    }
    // Seconds and piece counts per local date over the whole history, so a session over midnight
    // counts on both days.
    std::map<CalendarDate, std::pair<int64_t, int64_t>> per_day;
    for (const auto& row : rows)
      for (const auto& piece : split_by_local_day(row.start, row.end)) {
        per_day[piece.date].first += piece.seconds;
        per_day[piece.date].second += 1;
      }
    // A longer row replaces the best. At equal length, a row that starts at or before the best's
    // start replaces it, so with an equal start the later row wins.
    for (const auto& row : rows) {
      auto& best = r.records.longest_session;
      const int64_t len = row.end - row.start;
      if (!best || len > best->seconds || (len == best->seconds && row.start <= best->started_at))
        best = LongestSession{row.session_id, row.title_key, row.display_name, row.art,
                              row.platform,   row.source,    row.start,        len};
    }
    // Day totals run from the first played date, or today when there is none, up to today, with
    // zeros for days without play.
    DayTotals days{per_day.empty() ? today : per_day.begin()->first, {}, {}};
    for (CalendarDate d = days.first; d <= today; d = next_day(d)) {
      days.seconds.push_back(per_day.count(d) ? per_day[d].first : 0);
      days.pieces.push_back(per_day.count(d) ? per_day[d].second : 0);
    }
    find_day_records(days, today, r.records);
    // The most played game is ranked over the whole history up to now, against the lifetime total
    // of recorded seconds.
    auto all = rank_top_games(rows, INT64_MIN, now, r.overview.total_seconds);
    if (!all.empty()) r.records.most_played_game = all.front();

    // Console seconds are the psn platform's seconds, and PC seconds are the rest of the range's
    // play time.
    r.platforms = summarize_platforms(range_rows, S, E);
    if (!r.platforms.empty()) r.most_played_platform = r.platforms.front().platform;
    for (const auto& p : r.platforms)
      if (p.platform == "psn") r.console_seconds = p.seconds;
    r.pc_seconds = r.summary.play_seconds - r.console_seconds;

    // Rows of an imported PlayStation title count only after the import, clamped at 0. Sources
    // other than manual and estimated count as live. Imported totals are added to psn only when
    // positive. Platforms with at least one second are sorted by seconds; the sort is stable, so
    // ties keep the map's name order.
    auto imports = *load_psn_imported_totals(db);
    LifetimeTotals& life = r.lifetime;
    std::map<std::string, int64_t> by_platform;
    for (const auto& row : rows) {
      int64_t counted = row.end - row.start;
      for (const auto& i : imports)
        if (row.platform == "psn" && row.app_id == i.psn_title_id)
          counted = std::max<int64_t>(0, row.end - std::max(row.start, i.imported_at));
      (row.source == "manual"      ? life.manual_seconds
       : row.source == "estimated" ? life.estimated_seconds
                                   : life.live_seconds) += counted;
      by_platform[row.platform] += counted;
    }
    for (const auto& i : imports) life.imported_seconds += i.seconds;
    if (life.imported_seconds >= 1) by_platform["psn"] += life.imported_seconds;
    life.total_seconds = life.live_seconds + life.estimated_seconds + life.manual_seconds + life.imported_seconds;
    for (const auto& [k, v] : by_platform)
      if (v >= 1) life.platforms.emplace_back(k, v);
    std::stable_sort(life.platforms.begin(), life.platforms.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });

    // No comparison for all or for an empty history. The previous period starts n days before the
    // range, and its end q is its start plus the range's length in seconds, never past the range
    // start. At 10:00 on a today range, p is yesterday 00:00, q is yesterday 10:00, and the
    // history must begin by 02:00.
    if (request.key != "all" && earliest) {
      const int64_t n = r.range.day_count;
      const CalendarDate prev = add_days(r.range.start_date, -n);
      const int64_t p = local_midnight(prev), q = std::min(p + (E - S), S);
      if (!(*earliest > p + (q - p) / 5)) {
        PeriodComparison c{prev, add_days(r.range.start_date, -1)};
        std::set<int64_t> seen;
        int64_t len = 0;
        for (const auto& row : rows) {
          if (ov(row, p, q) <= 0) continue;
          c.play_seconds += ov(row, p, q);
          c.session_count += 1;
          len += row.end - row.start;
          seen.insert(row.title_key);
        }
        c.average_session_seconds = c.session_count ? len / c.session_count : 0;
        c.games_played = static_cast<int64_t>(seen.size());
        r.comparison = c;
      }
    }
    // The hour matrix uses only range rows within [S, E), labelled with the range's day count.
    r.hours = make_activity_pattern(r.range.day_count, compute_activity_pattern(range_rows, S, E));
    return r;
  }

  const int64_t now = at(D(2025, 10, 27), 10);  // the day after the clocks went back
  std::vector<int64_t> psn_ids;
};

TEST_F(AnalyticsDefinitions, EveryFigureOfEveryRange) {
  const std::pair<const char*, std::pair<const char*, const char*>> ranges[] = {
      {"today", {}},
      {"last7", {}},
      {"last30", {}},
      {"week", {}},
      {"month", {}},
      {"year", {}},
      {"all", {}},
      {"custom", {"2024-03-20", "2024-04-05"}},  // over the spring change of 2024
      {"custom", {"2023-01-01", "2024-06-30"}},  // begins before the history
      {"custom", {"2025-10-01", "2026-01-01"}},  // ends after today
  };
  for (const auto& [key, dates] : ranges) {
    std::optional<std::string> start, end;
    // Only custom entries carry dates, and both are set together.
    if (dates.first) start = dates.first, end = dates.second;
    auto request = check_range_request(key, start, end, local_date_from_unix(now));
    ASSERT_TRUE(request) << key;
    auto got = load_analytics(db, *request, now);
    ASSERT_TRUE(got) << got.error().display();
    // Both reports go through the same serializer, so the comparison covers exactly the published
    // members and their rounding. Each mismatch names its member.
    const ordered_json a = serialize_analytics(*got), b = serialize_analytics(expected(*request));
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [member, value] : b.items())
      EXPECT_EQ(a[member], value) << key << " " << start.value_or("") << " " << member;
  }
}

}  // namespace
