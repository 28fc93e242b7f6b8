// Which index each read of the sessions takes. The real readers run on a small history under a
// statement trace, and every statement they ran is explained: a read that walks the whole table
// or sorts where an index gave the order is a fault long before a benchmark at a million
// sessions shows it. Without ANALYZE the plans do not depend on the rows.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "analytics/activity_pattern.h"
#include "analytics/analytics_range.h"
#include "analytics/analytics_report.h"
#include "analytics/calendar.h"
#include "analytics/dashboard.h"
#include "analytics/day_sessions.h"
#include "commands/timeline.h"
#include "db/session_history.h"
#include "db/session_records.h"
#include "db/title_catalogue.h"
#include "db/title_detail.h"
#include "support/fake_clock.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"
#include "wrapped/wrapped_period.h"
#include "wrapped/wrapped_report.h"

namespace {

// A fixed clock time; every session, range and date in the history is placed relative to it.
constexpr int64_t kNow = 1'750'000'000;

// For SQLITE_TRACE_STMT the statement argument is the sqlite3_stmt being run, and sqlite3_sql
// gives its text with parameters unbound. The set keeps each distinct statement once, however
// often it runs. The callback must return 0.
int trace_statement(unsigned, void* context, void* statement, void*) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql) static_cast<std::set<std::string>*>(context)->insert(sql);
  return 0;
}

// The plan's steps, "; " after each; those inside a subquery (the title's name and art per row)
// are marked with "> ".
std::string plan_of(Database& db, const std::string& sql) {
  // EXPLAIN QUERY PLAN yields one row per step: column 0 is the step's id, column 1 its parent's
  // id and column 3 its text.
  auto stmt = db.prepare("EXPLAIN QUERY PLAN " + sql);
  // A statement that fails to prepare becomes plan text, so the expectations fail with the error
  // shown rather than stopping the run.
  if (!stmt) return "(" + stmt.error().display() + ")";
  std::string plan;
  std::set<int64_t> nested;
  while (stmt->step().value_or(false)) {
    const std::string step = stmt->text(3);
    // Steps come parent-first, so marking each child of a marked id carries the mark down through
    // any depth of nesting.
    const bool inside = nested.contains(stmt->int64(1));
    // The SUBQUERY step itself stays unprefixed; only the steps below it get "> ".
    if (inside || step.find("SUBQUERY") != std::string::npos) nested.insert(stmt->int64(0));
    plan += (inside ? "> " : "") + step + "; ";
  }
  return plan;
}

// True when a temporary B-tree sort sits outside any subquery. For "SCAN s; USE TEMP B-TREE FOR
// ORDER BY; " it returns true. For "...; > USE TEMP B-TREE FOR ORDER BY; " it returns false. The
// at < 2 check covers a sort at the very start of the plan.
bool sorts_at_top(const std::string& plan) {
  for (size_t at = plan.find("USE TEMP B-TREE"); at != std::string::npos; at = plan.find("USE TEMP B-TREE", at + 1))
    if (at < 2 || plan.compare(at - 2, 2, "> ") != 0) return true;
  return false;
}

// The statements the readers of the pages and the start-up run on a history with a running
// session and a PlayStation title with imported time.
std::set<std::string> statements_of_the_readers(Database& db) {
  // Two copies of one title on different platforms give the joins over copies more than one row
  // per title.
  const int64_t t1 = add_title(db, "Alpha", "alpha");
  add_game(db, {.platform = "steam", .app_id = 10, .name = "Alpha", .title_id = t1});
  add_game(db, {.platform = "epic", .app_id = 11, .name = "Alpha", .title_id = t1});
  const int64_t t2 = add_title(db, "Beta", "beta");
  // The PlayStation title carries imported play from 30 days back, so the read of play after an
  // import has a row to find.
  const int64_t psn = add_psn_title(db, {.np_title_id = "PPSA1",
                                         .title_id = t2,
                                         .name = "Beta",
                                         .play_duration_seconds = 36'000,
                                         .imported_at = kNow - 86'400 * 30});
  // Twenty one-hour sessions, one per day from 40 to 21 days ago, alternate between Epic app 11
  // and Steam app 10. For example, i=0 is Epic, starting 40 days before kNow.
  for (int i = 0; i < 20; ++i)
    add_session(db, {.platform = i % 2 ? "steam" : "epic",
                     .app_id = i % 2 ? 10 : 11,
                     .game_name = "Alpha",
                     .started_at = kNow - 86'400 * (40 - i),
                     .ended_at = kNow - 86'400 * (40 - i) + 3'600});
  add_session(db, {.platform = "psn",
                   .app_id = psn,
                   .game_name = "Beta",
                   .started_at = kNow - 86'400,
                   .ended_at = kNow - 80'000,
                   .source = "estimated"});
  // App 99 has no game row, which gives the readers an untitled session.
  add_session(db, {.platform = "steam",
                   .app_id = 99,
                   .game_name = "Ohne Titel",
                   .started_at = kNow - 7'200,
                   .ended_at = kNow - 3'600});
  add_session(db, {.platform = "steam", .app_id = 10, .game_name = "Alpha", .started_at = kNow - 600});  // running

  std::set<std::string> seen;
  // Tracing starts only after the inserts, so only the readers' statements are collected.
  sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, trace_statement, &seen);
  FakeClock clock(kNow);
  // Today's date comes from the local time zone, which the fixture sets before this runs.
  const CalendarDate today = local_date_from_unix(kNow);
  EXPECT_TRUE(load_dashboard(db, clock));
  EXPECT_TRUE(list_games(db, kNow));
  EXPECT_TRUE(load_title_detail(db, t1, kNow));
  EXPECT_TRUE(load_activity_pattern(db, clock, 84));
  EXPECT_TRUE(load_day_sessions(db, clock, format_date(today)));
  EXPECT_TRUE(load_session_history_between(db, kNow, kNow - 86'400, kNow));
  EXPECT_TRUE(query_timeline(db, kNow, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  // The timeline runs without filters, with a cursor, with a platform and range, and with a
  // platform alone, because each shape produces a different statement.
  EXPECT_TRUE(query_timeline(db, kNow, std::nullopt, std::nullopt, TimelineCursor{kNow - 7'200, 5}, 50));
  EXPECT_TRUE(query_timeline(db, kNow, "steam", "last7", TimelineCursor{kNow - 7'200, 5}, 50));
  EXPECT_TRUE(query_timeline(db, kNow, "epic", std::nullopt, std::nullopt, std::nullopt));
  for (const char* key : {"today", "last30", "year", "all"}) {
    auto request = check_range_request(key, std::nullopt, std::nullopt, today);
    EXPECT_TRUE(request && load_analytics(db, *request, kNow)) << key;
  }
  for (const char* key : {"this_month", "last_year"}) {
    auto request = check_wrapped_request(key, std::nullopt, std::nullopt);
    EXPECT_TRUE(request && load_wrapped(db, *request, kNow)) << key;
  }
  // The trace is removed before returning, because its context points at the local set, which is
  // gone afterwards.
  sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
  return seen;
}

// sql_part is found by substring among the traced texts. index is a substring of plan_of's output,
// so it can span several steps joined by "; ". sorts is the expected result of sorts_at_top.
struct PlannedRead {
  const char* what;
  const char* sql_part;  // a piece of the statement's text that names it among those traced
  const char* index;     // the step of the plan that reads the sessions: the index it searches or walks
  bool sorts = false;    // sorts its rows by design (few: one title's sessions)
};

// What serves each read (beside the schema's list in db/migrations.cc).
constexpr PlannedRead kHotReads[] = {
    {"spans of a range", "SELECT started_at, COALESCE(ended_at, last_seen_at), id IN",
     "SEARCH sessions USING COVERING INDEX ix_sessions_start_copy (started_at>? AND started_at<?)"},
    {"report times of a range", "SELECT id, started_at, COALESCE(ended_at, last_seen_at), id IN",
     "SEARCH sessions USING COVERING INDEX ix_sessions_start_copy (started_at>? AND started_at<?)"},
    {"report rows of a range", "FROM sessions WHERE started_at >= ?2 AND started_at < ?3",
     "SEARCH sessions USING COVERING INDEX ix_sessions_start_copy (started_at>? AND started_at<?)"},
    {"earliest start", "SELECT started_at FROM sessions WHERE started_at > 0",
     "SEARCH sessions USING COVERING INDEX ix_sessions_start_copy (started_at>? AND started_at<?)"},
    {"longest length", "SELECT MAX(COALESCE(ended_at, last_seen_at) - started_at) FROM sessions",
     "SEARCH sessions USING INDEX ix_sessions_recorded_length"},
    {"running sessions", "INDEXED BY ux_sessions_one_active WHERE status = 'active'",
     "sessions USING INDEX ux_sessions_one_active"},
    {"ends after now", "WHERE started_at >= ?2 AND COALESCE(ended_at, last_seen_at) >= ?1",
     "SEARCH sessions USING INDEX ix_sessions_start_copy (started_at>?)"},
    {"newest first", "ORDER BY s.started_at DESC, s.id DESC LIMIT ?1 OFFSET ?2",
     "SCAN s USING INDEX ix_sessions_start_copy"},
    {"timeline page", "WHERE 1 = 1 AND s.started_at <= ?",
     "SEARCH s USING INDEX ix_sessions_start_copy (started_at<?)"},
    {"timeline of a platform in a range", "WHERE 1 = 1 AND +s.platform = ?",
     "SEARCH s USING INDEX ix_sessions_start_copy (started_at>? AND started_at<?)"},
    {"timeline of a platform", "WHERE 1 = 1 AND s.platform = ?",
     "SEARCH s USING INDEX ix_sessions_game_start (platform=?)", true},
    {"day's sessions", "WHERE s.started_at < ?2 AND s.started_at >= ?4",
     "SEARCH s USING INDEX ix_sessions_start_copy (started_at>? AND started_at<?)"},
    {"a title's session page", "SELECT s.id, s.started_at FROM copies c JOIN sessions s",
     "SEARCH s USING COVERING INDEX ix_sessions_game_start (platform=? AND app_id=?)", true},
    {"a copy's sessions", "WHERE platform = ?1 AND app_id = ?2 AND started_at >= ?3",
     "SEARCH sessions USING INDEX ix_sessions_game_start (platform=? AND app_id=? AND started_at>? AND started_at<?)"},
    {"play after an import (library and analytics)", "CROSS JOIN sessions s ON s.platform = 'psn'",
     "SCAN p; SEARCH s USING COVERING INDEX ix_sessions_psn (platform=? AND app_id=? AND started_at>? AND "
     "started_at<?)"},
    {"kept totals cut at now", "UNION ALL SELECT platform, app_id, source, started_at",
     "ux_sessions_one_active; UNION ALL; SEARCH sessions USING INDEX ix_sessions_start_copy (started_at>?)"},
};

// Reads of every session, which walk the table on purpose.
constexpr const char* kWholeHistoryReads[] = {
    "SELECT id, platform, app_id, game_name, source, started_at, ended_at, last_seen_at, status FROM sessions",
    " FROM sessions ORDER BY id",
    "SELECT count(*) FROM sessions",
};

// Members are built in declaration order: the time zone is set before the history and dates are
// made, and the database is open before the readers run on it.
class SessionQueryPlans : public ::testing::Test {
 protected:
  ScopedTimeZone tz{"Europe/Berlin"};
  Database db = open_play_database();
  std::set<std::string> statements = statements_of_the_readers(db);
};

// Every traced statement that contains a read's text must show that read's index step, and must
// sort at the top only where the read is marked to.
TEST_F(SessionQueryPlans, EachHotReadTakesItsIndexWithoutSorting) {
  for (const auto& read : kHotReads) {
    SCOPED_TRACE(read.what);
    std::vector<std::string> matches;
    for (const auto& sql : statements)
      if (sql.find(read.sql_part) != std::string::npos) matches.push_back(sql);
    // Inside the loop, ASSERT returns from the whole test as soon as a listed read was never run.
    ASSERT_FALSE(matches.empty()) << "no reader ran a statement with: " << read.sql_part;
    for (const auto& sql : matches) {
      const std::string plan = plan_of(db, sql);
      EXPECT_NE(plan.find(read.index), std::string::npos) << sql << "\n" << plan;
      EXPECT_EQ(sorts_at_top(plan), read.sorts) << sql << "\n" << plan;
    }
  }
}

// Every statement outside the whole-history reads is checked for a bare scan of the sessions
// table, under either name it is read by.
TEST_F(SessionQueryPlans, OnlyTheWholeHistoryReadsWalkTheTable) {
  for (const auto& sql : statements) {
    // The joined listing without a condition is the whole history too.
    bool whole = sql.ends_with(SESSION_JOIN_SQL);
    for (const char* part : kWholeHistoryReads) whole = whole || sql.find(part) != std::string::npos;
    if (whole) continue;
    const std::string plan = plan_of(db, sql);
    // The patterns end in "; ", so "SCAN s USING INDEX ..." passes while a plain scan fails. A
    // scan inside a subquery ("> SCAN s; ") is caught as well.
    for (const char* scan : {"SCAN sessions; ", "SCAN s; ", "SCAN sessions NOT INDEXED"})
      EXPECT_EQ(plan.find(scan), std::string::npos) << sql << "\n" << plan;
  }
}

}  // namespace
