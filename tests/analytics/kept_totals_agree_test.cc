// The reports that read the kept per-copy totals or only their range's sessions answer exactly
// what the walk over the whole history answered, on generated histories: days the clocks change,
// sessions across midnight, running sessions, ends after now, hand-entered, edited, moved and
// deleted sessions, removed and merged titles, sessions without title, and a clock set back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "analytics/activity_pattern.h"
#include "analytics/analytics_report.h"
#include "analytics/calendar.h"
#include "analytics/dashboard.h"
#include "analytics/day_sessions.h"
#include "analytics/kept_days.h"
#include "commands/analytics_json.h"
#include "commands/library_json.h"
#include "commands/report_json.h"
#include "commands/title_merge.h"
#include "db/day_play_totals.h"
#include "db/imported_play_time.h"
#include "db/session_history.h"
#include "db/title_catalogue.h"
#include "db/title_detail.h"
#include "support/fake_clock.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"

namespace {

constexpr int64_t kHour = 3'600;
constexpr int64_t kDay = 86'400;

struct Copy {
  std::string platform;
  int64_t app_id;
};

// A library of titles on every platform and a history of `count` sessions over the `days` days
// before `now`, then edits, moves, deletions, a merge and removed titles.
void fill_history(Database& db, uint64_t seed, int64_t now, int count, int64_t days = 150) {
  std::mt19937_64 rng(seed);
  std::vector<Copy> copies;
  for (int i = 0; i < 10; ++i) {
    const std::string name = i == 6 || i == 7 ? "Zwilling" : "Spiel " + std::to_string(i);
    const int64_t title = add_title(db, name, "spiel " + std::to_string(i));
    if (i < 6) {
      add_game(db, GameRow{"steam", 100 + i, name, title});
      copies.push_back({"steam", 100 + i});
      if (i % 2 == 0) add_metadata(db, MetadataRow{"steam", 100 + i, name + " (Store)"});
    }
    if (i >= 4 && i < 8) {
      add_game(db, GameRow{"epic", 200 + i, name, title, i != 5});
      copies.push_back({"epic", 200 + i});
    }
    if (i >= 8) {
      PsnTitleRow psn{"PPSA0" + std::to_string(i), title, name, "ps5_native_game"};
      // Imported a few weeks ago, and long ago: sessions before, across and after each import.
      if (i == 8) {
        psn.play_duration_seconds = 40 * kHour;
        psn.imported_at = now - 20 * kDay;
        psn.last_played_at = now - 25 * kDay;
      } else {
        psn.play_duration_seconds = 90 * kHour;
        psn.imported_at = now - 200 * kDay - 5 * kHour;
        psn.last_played_at = now - 201 * kDay;
      }
      copies.push_back({"psn", add_psn_title(db, psn)});
    }
  }
  // Copies without a title: a game without title row, a game gone from the library, and a
  // PlayStation id without entry.
  add_game(db, GameRow{"steam", 300, "Ohne Titel"});
  copies.push_back({"steam", 300});
  copies.push_back({"steam", 301});
  copies.push_back({"psn", 999});

  std::uniform_int_distribution<size_t> pick(0, copies.size() - 1);
  std::uniform_int_distribution<int64_t> when(now - days * kDay, now - kHour);
  std::uniform_int_distribution<int64_t> length(60, 10 * kHour);
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<int64_t> ids;
  for (int i = 0; i < count; ++i) {
    const Copy& c = copies[pick(rng)];
    int64_t start = when(rng);
    if (percent(rng) < 20) start -= start % kHour;  // on the hour
    SessionRow s{c.platform, c.app_id, "Eigener Name " + std::to_string(i), start, start + length(rng)};
    const int roll = percent(rng);
    if (roll < 10)
      s.source = "manual";
    else if (c.platform == "psn")
      s.source = "estimated";
    if (roll >= 95) s.ended_at = start - 30;  // ends before it starts
    if (roll == 94) s.started_at = 0;
    if (roll == 93) {
      s.ended_at = std::nullopt;  // a finished session without end: its last sign of life counts
      s.last_seen_at = start + 1'800;
      s.status = "interrupted";
    }
    if (roll == 92) s.ended_at = now + 5 * kHour;  // recorded past now
    ids.push_back(add_session(db, s));
  }
  // Running sessions: one just begun, one since yesterday evening, one seen last long ago.
  add_session(db, SessionRow{"steam", 101, "läuft", now - 20 * 60, std::nullopt, now - 60});
  add_session(db, SessionRow{"epic", 204, "läuft", now - 15 * kHour, std::nullopt, now - 10 * kHour});
  add_session(db, SessionRow{"psn", copies[copies.size() - 4].app_id, "läuft", now - 3 * kDay, std::nullopt,
                             now - 3 * kDay + kHour});
  // On the copy imported weeks ago: one running, one across its import.
  const int64_t imported = copies[copies.size() - 5].app_id;
  add_session(db, SessionRow{"psn", imported, "läuft", now - 2 * kDay, std::nullopt, now - 2 * kDay + kHour});
  add_session(db, SessionRow{"psn", imported, "über den Import", now - 20 * kDay - kHour, now - 20 * kDay + kHour});

  // Edits of times, source and status, moves to other copies, deletions.
  std::shuffle(ids.begin(), ids.end(), rng);
  for (size_t i = 0; i < ids.size() / 10; ++i) {
    const std::string id = std::to_string(ids[i]);
    switch (i % 5) {
      case 0:
        exec_sql(db,
                 "UPDATE sessions SET ended_at = ended_at + 1234, last_seen_at = last_seen_at + 1234,"
                 " edited_at = 1 WHERE id = " +
                     id);
        break;
      case 1:
        exec_sql(db, "UPDATE sessions SET started_at = started_at - 777 WHERE id = " + id);
        break;
      case 2:
        exec_sql(db, "UPDATE sessions SET source = 'manual' WHERE id = " + id);
        break;
      case 3:
        exec_sql(db, "UPDATE sessions SET platform = 'epic', app_id = 207 WHERE id = " + id);
        break;
      default:
        exec_sql(db, "DELETE FROM sessions WHERE id = " + id);
    }
  }
  // Merged and removed titles.
  ASSERT_TRUE(merge_titles(db, 2, 3));
  exec_sql(db, "DELETE FROM games WHERE title_id = 4");
  exec_sql(db, "DELETE FROM game_titles WHERE id = 4");
}

class KeptTotalsAgree : public ::testing::TestWithParam<std::tuple<uint64_t, int64_t>> {
 protected:
  ScopedTimeZone zone_{"Europe/Berlin"};
};

std::string kept_table(Database& db) {
  std::string out;
  auto stmt = db.prepare(
      "SELECT platform, app_id, seconds, manual_seconds, estimated_seconds, sessions,"
      " COALESCE(latest_start, -1) FROM copy_play_totals WHERE sessions > 0 ORDER BY platform, app_id");
  while (*stmt->step())
    out += stmt->text(0) + " " + std::to_string(stmt->int64(1)) + " " + std::to_string(stmt->int64(2)) + " " +
           std::to_string(stmt->int64(3)) + " " + std::to_string(stmt->int64(4)) + " " +
           std::to_string(stmt->int64(5)) + " " + std::to_string(stmt->int64(6)) + "\n";
  return out;
}

std::string recomputed_table(Database& db) {
  std::string out;
  auto stmt = db.prepare(
      "SELECT platform, app_id, SUM(COALESCE(ended_at, last_seen_at) - started_at),"
      " SUM(CASE WHEN source = 'manual' THEN COALESCE(ended_at, last_seen_at) - started_at ELSE 0 END),"
      " SUM(CASE WHEN source = 'estimated' THEN COALESCE(ended_at, last_seen_at) - started_at ELSE 0 END),"
      " COUNT(*), MAX(started_at) FROM sessions"
      " WHERE status <> 'active' AND started_at > 0 AND COALESCE(ended_at, last_seen_at) > started_at"
      " GROUP BY platform, app_id ORDER BY platform, app_id");
  while (*stmt->step())
    out += stmt->text(0) + " " + std::to_string(stmt->int64(1)) + " " + std::to_string(stmt->int64(2)) + " " +
           std::to_string(stmt->int64(3)) + " " + std::to_string(stmt->int64(4)) + " " +
           std::to_string(stmt->int64(5)) + " " + std::to_string(stmt->int64(6)) + "\n";
  return out;
}

// The title page as it was computed from the whole history.
std::optional<TitleDetail> detail_from_history(Database& db, int64_t title_id, int64_t now) {
  auto history = load_session_history(db, now);
  auto imports = load_psn_imported_totals(db);
  auto catalogue = load_title_catalogue(db, *history, *imports);
  auto entry =
      std::find_if(catalogue->begin(), catalogue->end(), [&](const GameEntry& g) { return g.title_id == title_id; });
  if (entry == catalogue->end()) return std::nullopt;
  TitleDetail d;
  d.game = *entry;
  int64_t sum = 0, count = 0;
  for (const auto& row : *history) {
    if (row.title_key != title_id) continue;
    sum += row.end - row.start;
    ++count;
    d.longest_seconds = std::max(d.longest_seconds, row.end - row.start);
    if (!d.first_played_at || row.start < *d.first_played_at) d.first_played_at = row.start;
  }
  d.average_seconds = count > 0 ? sum / count : 0;
  for (const auto& copy : d.game.platforms)
    if (copy.first_played_at && (!d.first_played_at || *copy.first_played_at < *d.first_played_at))
      d.first_played_at = copy.first_played_at;
  // The page holds the newest sessions; the total counts them all.
  auto all = list_sessions_page(db, 1'000'000, 0);
  for (const auto& r : *all) {
    if (r.title_id != title_id) continue;
    if (d.session_total++ < kTitleSessionPage) d.sessions.push_back(r);
  }
  return d;
}

TEST_P(KeptTotalsAgree, EveryReportMatchesTheWalkOverTheWholeHistory) {
  const auto [seed, now] = GetParam();
  Database db = open_play_database();
  fill_history(db, seed, now, 600);
  EXPECT_EQ(kept_table(db), recomputed_table(db));

  refresh_local_time_zone();
  FakeClock clock(now);
  auto history = load_session_history(db, now);
  ASSERT_TRUE(history);
  auto imports = load_psn_imported_totals(db);

  auto dashboard = load_dashboard(db, clock);
  ASSERT_TRUE(dashboard) << dashboard.error().display();
  auto walked = build_dashboard(db, *history, now, dashboard_today_start(now));
  EXPECT_EQ(serialize_dashboard(*dashboard).dump(), serialize_dashboard(*walked).dump());

  auto games = list_games(db, now);
  ASSERT_TRUE(games) << games.error().display();
  EXPECT_EQ(serialize_game_list(*games).dump(),
            serialize_game_list(*load_title_catalogue(db, *history, *imports)).dump());

  for (int64_t days : {7, 84, 3'660}) {
    auto pattern = load_activity_pattern(db, clock, days);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(serialize_activity_pattern(*pattern).dump(),
              serialize_activity_pattern(build_activity_pattern(*history, days, now)).dump())
        << days << " days";
  }

  auto records = list_sessions_page(db, 1'000'000, 0);
  const CalendarDate today = local_date_from_unix(now);
  for (int64_t back = -1; back <= 160; ++back) {
    const CalendarDate date = add_days(today, -back);
    auto day = load_day_sessions(db, clock, format_date(date));
    ASSERT_TRUE(day);
    DaySessions walked_day;
    walked_day.date = format_date(date);
    walked_day.sessions = list_day_sessions(*records, local_midnight(date), local_midnight(next_day(date)), now);
    for (const auto& d : walked_day.sessions) walked_day.seconds += d.seconds_on_day;
    EXPECT_EQ(serialize_day_sessions(*day).dump(), serialize_day_sessions(walked_day).dump()) << format_date(date);
  }

  auto same_analytics = [&](const std::string& when) {
    for (const char* key : {"all", "today", "last7", "last30", "week", "month", "year", "custom"}) {
      auto request = check_range_request(key, format_date(add_days(today, -100)), format_date(today), today);
      ASSERT_TRUE(request) << key;
      auto report = load_analytics(db, *request, now);
      auto walked_report = load_analytics_walking_every_session(db, *request, now);
      ASSERT_TRUE(report && walked_report) << key;
      EXPECT_EQ(serialize_analytics(*report).dump(), serialize_analytics(*walked_report).dump()) << key << when;
    }
  };
  same_analytics(" with sessions recorded past now");
  // Without sessions weeks long, short ranges read only their own sessions with titles.
  exec_sql(db,
           "DELETE FROM sessions WHERE status <> 'active' AND COALESCE(ended_at, last_seen_at) - started_at > 86400");
  EXPECT_EQ(kept_table(db), recomputed_table(db));
  same_analytics(" without long sessions");

  for (int64_t title = 1; title <= 11; ++title) {
    auto detail = load_title_detail(db, title, now);
    ASSERT_TRUE(detail);
    auto expected = detail_from_history(db, title, now);
    ASSERT_EQ(detail->has_value(), expected.has_value()) << title;
    if (expected) {
      EXPECT_EQ(serialize_title_detail(**detail).dump(), serialize_title_detail(*expected).dump()) << title;
    }
  }
}

// The play per day kept before a horizon, recomputed from the whole history.
std::vector<KeptDay> days_before(Database& db, int64_t horizon_day, int64_t now) {
  std::map<int64_t, KeptDay> days;
  auto history = load_session_history(db, now);
  for (const auto& row : *history)
    for (const auto& piece : split_by_local_day(row.start, row.end)) {
      const int64_t day = days_from_civil(piece.date);
      if (day >= horizon_day) continue;
      KeptDay& d = days[day];
      d.day = day;
      d.seconds += piece.seconds;
      d.pieces += 1;
    }
  std::vector<KeptDay> out;
  for (const auto& [day, d] : days) out.push_back(d);
  return out;
}

KeptDayTotalsState kept_state(Database& db) { return *load_kept_day_state(db); }

class KeptDaysAgree : public ::testing::TestWithParam<std::tuple<uint64_t, int64_t>> {
 protected:
  ScopedTimeZone zone_{"Europe/Berlin"};

  // Every range's report equals the walk over the whole history; returns the days the last
  // report offered to keep, when any did.
  std::optional<KeptDayTotalsWrite> same_reports(Database& db, int64_t now, const std::string& when) {
    refresh_local_time_zone();
    const CalendarDate today = local_date_from_unix(now);
    std::optional<KeptDayTotalsWrite> offered;
    for (const char* key : {"all", "today", "last7", "last30", "week", "month", "year", "custom"}) {
      auto request = check_range_request(key, format_date(add_days(today, -100)), format_date(today), today);
      std::optional<KeptDayTotalsWrite> keep;
      auto report = load_analytics(db, *request, now, &keep);
      auto walked = load_analytics_walking_every_session(db, *request, now);
      EXPECT_TRUE(report && walked) << key << when;
      if (!report || !walked) continue;
      EXPECT_EQ(serialize_analytics(*report).dump(), serialize_analytics(*walked).dump()) << key << when;
      if (keep) offered = std::move(keep);
    }
    return offered;
  }

  // Stores what the reports offer and checks the kept days against the history.
  void keep_offered(Database& db, int64_t now, const std::string& when) {
    auto offered = same_reports(db, now, when);
    ASSERT_TRUE(offered) << "a report offers the days" << when;
    ASSERT_TRUE(*store_kept_days(db, *offered)) << when;
    const KeptDayTotalsState state = kept_state(db);
    EXPECT_TRUE(state.valid) << when;
    EXPECT_EQ(state.horizon_day, days_from_civil(kept_days_horizon(local_date_from_unix(now)))) << when;
    EXPECT_EQ(*load_kept_days(db), days_before(db, state.horizon_day, now)) << when;
    EXPECT_FALSE(same_reports(db, now, when + ", kept")) << "fresh kept days are not offered again" << when;
  }
};

TEST_P(KeptDaysAgree, ReportsReadingTheKeptDaysMatchTheWalk) {
  const auto [seed, now] = GetParam();
  Database db = open_play_database();
  fill_history(db, seed, now, 800, 400);
  // Short ranges read their own sessions only when no session is weeks long; one ends after now
  // and crosses the horizon.
  exec_sql(db,
           "DELETE FROM sessions WHERE status <> 'active' AND COALESCE(ended_at, last_seen_at) - started_at > 86400");
  add_session(db, SessionRow{"steam", 102, "über jetzt", now - 24 * kDay, now + 5 * kHour});
  add_session(db, SessionRow{"steam", 103, "bald", now - 2 * kHour, now + 3 * kHour});
  refresh_local_time_zone();

  EXPECT_FALSE(kept_state(db).valid) << "nothing kept yet";
  keep_offered(db, now, " (fresh)");
  const KeptDayTotalsState fresh = kept_state(db);

  // The reports read the kept days: a day changed behind the triggers shows.
  {
    const CalendarDate today = local_date_from_unix(now);
    auto request = check_range_request("week", std::nullopt, std::nullopt, today);
    const std::string before = serialize_analytics(*load_analytics(db, *request, now)).dump();
    exec_sql(db, "UPDATE day_play_totals SET seconds = seconds + 7 WHERE day = (SELECT MAX(day) FROM day_play_totals)");
    EXPECT_NE(serialize_analytics(*load_analytics(db, *request, now)).dump(), before);
    exec_sql(db, "UPDATE day_play_totals SET seconds = seconds - 7 WHERE day = (SELECT MAX(day) FROM day_play_totals)");
  }

  // Writes of sessions from the horizon on, and a running session's heartbeat, leave them valid.
  exec_sql(db, "UPDATE sessions SET last_seen_at = last_seen_at + 60 WHERE status = 'active'");
  EXPECT_EQ(kept_state(db).generation, fresh.generation) << "a heartbeat is no change";
  const std::string after = std::to_string(fresh.horizon);
  exec_sql(db,
           "UPDATE sessions SET ended_at = ended_at + 600, last_seen_at = last_seen_at + 600 WHERE id = "
           "(SELECT MIN(id) FROM sessions WHERE status <> 'active' AND started_at >= " +
               after + ")");
  exec_sql(db,
           "DELETE FROM sessions WHERE id = (SELECT MAX(id) FROM sessions WHERE status <> 'active' AND started_at >= " +
               after + ")");
  add_session(db, SessionRow{"epic", 204, "neu", now - 5 * kHour, now - 4 * kHour});
  EXPECT_TRUE(kept_state(db).valid);
  EXPECT_GT(kept_state(db).generation, fresh.generation);
  EXPECT_FALSE(same_reports(db, now, " after writes from the horizon on"));

  // Every kind of write of a session that starts before the horizon makes them invalid.
  const std::string before = std::to_string(fresh.horizon);
  const std::string oldest = "(SELECT MIN(id) FROM sessions WHERE started_at > 0 AND started_at < " + before + ")";
  const std::string newest = "(SELECT MAX(id) FROM sessions WHERE status <> 'active' AND started_at < " + before + ")";
  const std::vector<std::pair<std::string, std::function<void()>>> edits = {
      {"end moved", [&] { exec_sql(db, "UPDATE sessions SET ended_at = ended_at + 4000 WHERE id = " + oldest); }},
      {"start moved", [&] { exec_sql(db, "UPDATE sessions SET started_at = started_at - 3000 WHERE id = " + newest); }},
      {"start moved past the horizon",
       [&] { exec_sql(db, "UPDATE sessions SET started_at = " + before + " + 10 WHERE id = " + newest); }},
      {"last sign of life",
       [&] {
         exec_sql(db,
                  "UPDATE sessions SET last_seen_at = last_seen_at + 99, ended_at = NULL,"
                  " status = 'interrupted' WHERE id = " +
                      oldest);
       }},
      {"deleted", [&] { exec_sql(db, "DELETE FROM sessions WHERE id = " + newest); }},
      {"entered",
       [&] {
         add_session(db, SessionRow{"steam", 101, "nachgetragen", now - 60 * kDay, now - 59 * kDay});
       }},
      {"entered across the horizon",
       [&] {
         add_session(db, SessionRow{"steam", 105, "quer", fresh.horizon - kHour, fresh.horizon + kHour});
       }},
  };
  for (const auto& [what, edit] : edits) {
    edit();
    EXPECT_FALSE(kept_state(db).valid) << what;
    keep_offered(db, now, " after " + what);
  }

  // A horizon older than a few weeks is still read, and offered anew.
  {
    auto offered = same_reports(db, now, " (kept)");
    EXPECT_FALSE(offered);
    const CalendarDate old_horizon = add_days(kept_days_horizon(local_date_from_unix(now)), -35);
    KeptDayTotalsWrite old{local_midnight(old_horizon), days_from_civil(old_horizon), local_time_zone_identity(),
                           kept_state(db).generation, days_before(db, days_from_civil(old_horizon), now)};
    ASSERT_TRUE(*store_kept_days(db, old));
    keep_offered(db, now, " after a stale horizon");
  }

  // Days offered before the sessions changed are not stored.
  {
    exec_sql(db, "UPDATE day_play_totals_state SET valid = 0");
    auto offered = same_reports(db, now, " (invalid)");
    ASSERT_TRUE(offered);
    add_session(db, SessionRow{"steam", 101, "dazwischen", now - 90 * kDay, now - 89 * kDay});
    EXPECT_FALSE(*store_kept_days(db, *offered));
    EXPECT_FALSE(kept_state(db).valid);
    keep_offered(db, now, " after a write between report and store");
  }

  // Days cut in another zone are not read; the days of the new zone are offered.
  {
    ScopedTimeZone other("America/New_York");
    keep_offered(db, now, " in another zone");
  }
  keep_offered(db, now, " back in the first zone");

  // A session running since before the horizon reaches back behind it: nothing is kept or read
  // until it ends.
  {
    const int64_t id =
        add_session(db, SessionRow{"steam", 104, "läuft lange", fresh.horizon - 2 * kDay, std::nullopt, now - 120});
    EXPECT_FALSE(kept_state(db).valid);
    EXPECT_FALSE(same_reports(db, now, " with a session running since before the horizon"));
    exec_sql(db, "UPDATE sessions SET status = 'completed', ended_at = " + std::to_string(now - 60) +
                     " WHERE id = " + std::to_string(id));
    keep_offered(db, now, " after the long session ended");
  }

  // A clock set back behind the horizon reads nothing kept.
  EXPECT_FALSE(kept_days_usable(kept_state(db), now - 40 * kDay, local_time_zone_identity(), std::nullopt));
  same_reports(db, now - 40 * kDay, " with the clock set back");
}

INSTANTIATE_TEST_SUITE_P(Histories, KeptDaysAgree,
                         ::testing::Values(std::make_tuple(uint64_t{11}, int64_t{1'730'808'000}),
                                           std::make_tuple(uint64_t{12}, int64_t{1'712'750'400}),
                                           std::make_tuple(uint64_t{13}, int64_t{1'730'808'000} + 17 * kHour),
                                           std::make_tuple(uint64_t{14}, int64_t{1'712'750'400} - 9 * kHour)));

// Now in the autumn and the spring of the clock changes (Europe/Berlin), and a clock set back
// behind recorded sessions.
constexpr int64_t kAfterAutumnChange = 1'730'808'000;  // 2024-11-05 12:00 UTC
constexpr int64_t kAfterSpringChange = 1'712'750'400;  // 2024-04-10 12:00 UTC
INSTANTIATE_TEST_SUITE_P(Histories, KeptTotalsAgree,
                         ::testing::Values(std::make_tuple(1u, kAfterAutumnChange),
                                           std::make_tuple(2u, kAfterSpringChange),
                                           std::make_tuple(3u, kAfterAutumnChange + 17 * kHour),
                                           std::make_tuple(4u, kAfterSpringChange - 9 * kHour)));

// A week read through the start index, its ties (copies 10 to 12) entered against the order of
// their starts.
void expect_week_with_ties_agrees(Database& db) {
  const int64_t later = 30'200'000;
  add_session(db, SessionRow{"steam", 11, "x", later - 20 * 3'600, later - 19 * 3'600});
  add_session(db, SessionRow{"steam", 10, "x", later - 30 * 3'600, later - 29 * 3'600});
  add_session(db, SessionRow{"steam", 12, "x", later - 25 * 3'600, later - 24 * 3'600});
  auto week = check_range_request("week", std::nullopt, std::nullopt, local_date_from_unix(later));
  EXPECT_EQ(serialize_analytics(*load_analytics(db, *week, later)).dump(),
            serialize_analytics(*load_analytics_walking_every_session(db, *week, later)).dump());
}

TEST(KeptTotalsAgreeClockBack, ReportsOfAClockSetBackMatchTheWalk) {
  ScopedTimeZone zone("Europe/Berlin");
  Database db = open_play_database();
  fill_history(db, 5, kAfterAutumnChange, 300);
  refresh_local_time_zone();
  const int64_t now = kAfterAutumnChange - 40 * kDay;  // 110 days of sessions lie after it
  FakeClock clock(now);
  auto history = load_session_history(db, now);
  auto imports = load_psn_imported_totals(db);
  EXPECT_EQ(serialize_dashboard(*load_dashboard(db, clock)).dump(),
            serialize_dashboard(*build_dashboard(db, *history, now, dashboard_today_start(now))).dump());
  EXPECT_EQ(serialize_game_list(*list_games(db, now)).dump(),
            serialize_game_list(*load_title_catalogue(db, *history, *imports)).dump());
  auto request = check_range_request("all", std::nullopt, std::nullopt, local_date_from_unix(now));
  EXPECT_EQ(serialize_analytics(*load_analytics(db, *request, now)).dump(),
            serialize_analytics(*load_analytics_walking_every_session(db, *request, now)).dump());

  expect_week_with_ties_agrees(db);
}

TEST(KeptTotalsAgreeTies, TitlesOfEqualTimeAndNameKeepTheHistoryOrder) {
  Database db = open_play_database();
  // Three titles named alike with the same play time; the one played first comes first.
  for (int i = 0; i < 3; ++i) {
    const int64_t title = add_title(db, "Gleich", "gleich " + std::to_string(i));
    add_game(db, GameRow{"steam", 10 + i, "Gleich", title});
  }
  add_session(db, SessionRow{"steam", 12, "x", 1'000'000, 1'003'600});
  add_session(db, SessionRow{"steam", 10, "x", 2'000'000, 2'003'600});
  add_session(db, SessionRow{"steam", 11, "x", 1'000'000, 1'003'600});
  add_session(db, SessionRow{"steam", 99, "ohne", 1'000'000, 1'003'600});
  const int64_t now = 3'000'000;
  FakeClock clock(now);
  auto history = load_session_history(db, now);
  EXPECT_EQ(serialize_dashboard(*load_dashboard(db, clock)).dump(),
            serialize_dashboard(*build_dashboard(db, *history, now, dashboard_today_start(now))).dump());
  auto request = check_range_request("all", std::nullopt, std::nullopt, local_date_from_unix(now));
  EXPECT_EQ(serialize_analytics(*load_analytics(db, *request, now)).dump(),
            serialize_analytics(*load_analytics_walking_every_session(db, *request, now)).dump());

  expect_week_with_ties_agrees(db);
}

}  // namespace
