/*
 * Builds the applications overview from two read-only queries. The first gives one row per tracked
 * application with its sums by session start, read strictly and then ordered by
 * `compare_app_usage_rows`. The second buckets each session started since six days ago into the
 * day whose start is the latest not after it; the today and week totals come from these buckets.
 * The tracking flags are read last.
 */
#include "apps/apps_overview.h"

#include <algorithm>

#include "apps/tracked_apps.h"
#include "db/column_read.h"

namespace {

// `?1` is today's start, `?2` the start six days ago. The LEFT JOIN keeps applications with no
// sessions: their sums become 0 through COALESCE, their last use NULL, and the last column is 1
// when any of their rows is 'active'.
constexpr const char* kRowQuery =
    "SELECT a.id, a.name, a.exe_name, a.mode, a.enabled, a.builtin,\n"
    "       COALESCE(SUM(CASE WHEN s.started_at >= ?1 THEN s.duration_seconds END), 0),\n"
    "       COALESCE(SUM(CASE WHEN s.started_at >= ?2 THEN s.duration_seconds END), 0),\n"
    "       COALESCE(SUM(s.duration_seconds), 0),\n"
    "       MAX(s.last_seen_at),\n"
    "       COALESCE(MAX(s.status = 'active'), 0)\n"
    "FROM tracked_apps a LEFT JOIN app_sessions s ON s.app_id = a.id\n"
    "GROUP BY a.id";

// Strict reads: a value of another storage class fails the whole command.
AppResult<AppUsage> read_usage_row(const Statement& s) {
  AppUsage u;
  READ_OR_RETURN(u.id, read_int64(s, 0));
  READ_OR_RETURN(u.name, read_text(s, 1));
  READ_OR_RETURN(u.exe_name, read_text(s, 2));
  READ_OR_RETURN(u.mode, read_text(s, 3));
  READ_OR_RETURN(u.enabled, read_bool(s, 4));
  READ_OR_RETURN(u.builtin, read_bool(s, 5));
  READ_OR_RETURN(u.today_seconds, read_int64(s, 6));
  READ_OR_RETURN(u.week_seconds, read_int64(s, 7));
  READ_OR_RETURN(u.total_seconds, read_int64(s, 8));
  READ_OR_RETURN(u.last_used_at, read_opt_int64(s, 9));
  READ_OR_RETURN(u.active, read_bool(s, 10));
  return u;
}

}  // namespace

AppsOverviewDays apps_overview_days(const std::function<int64_t(int)>& local_day_start) {
  AppsOverviewDays d;
  d.today_start = local_day_start(0);
  // Index 0 gets `local_day_start(6)` and index 6 gets `local_day_start(0)`, so the array runs
  // from the oldest day to today.
  for (int i = 0; i < 7; ++i) d.day_starts[static_cast<size_t>(i)] = local_day_start(6 - i);
  return d;
}

bool compare_app_usage_rows(const AppUsage& a, const AppUsage& b) {
  // An enabled application sorts before a disabled one.
  if (a.enabled != b.enabled) return a.enabled;
  if (a.week_seconds != b.week_seconds) return a.week_seconds > b.week_seconds;
  if (a.total_seconds != b.total_seconds) return a.total_seconds > b.total_seconds;
  return a.name < b.name;  // std::string compares bytes as unsigned char
}

AppResult<AppsOverview> load_apps_overview(Database& db, const AppsOverviewDays& days,
                                           const std::atomic<bool>& app_tracking,
                                           const std::atomic<bool>& tracking_paused) {
  AppsOverview out;
  {
    auto stmt = db.prepare(kRowQuery);
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, days.today_start).bind(2, days.day_starts[0]);
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      auto usage = read_usage_row(*stmt);
      if (!usage) return std::unexpected(usage.error());
      out.apps.push_back(std::move(*usage));
    }
  }
  // Stable, so rows equal in every key keep their query order.
  std::stable_sort(out.apps.begin(), out.apps.end(), compare_app_usage_rows);

  for (int64_t start : days.day_starts) out.days.push_back(AppUsageDay{start, 0});
  {
    auto stmt = db.prepare("SELECT started_at, duration_seconds FROM app_sessions WHERE started_at >= ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, days.day_starts[0]);
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      int64_t started = 0, seconds = 0;
      READ_OR_RETURN(started, read_int64(*stmt, 0));
      READ_OR_RETURN(seconds, read_int64(*stmt, 1));
      // Walks from today backwards to the first day starting at or before the session's start;
      // e.g. a session begun yesterday evening lands in index 5. The query's lower bound makes a
      // match certain.
      for (auto day = out.days.rbegin(); day != out.days.rend(); ++day) {
        if (day->day_start <= started) {
          // An overflowing sum is reported as a database error rather than wrapping.
          if (__builtin_add_overflow(day->seconds, seconds, &day->seconds))
            return std::unexpected(AppError::database("integer overflow"));
          break;
        }
      }
    }
  }
  // The last bucket is today.
  out.today_seconds = out.days.back().seconds;
  for (const AppUsageDay& d : out.days)
    if (__builtin_add_overflow(out.week_seconds, d.seconds, &out.week_seconds))
      return std::unexpected(AppError::database("integer overflow"));

  out.enabled = app_tracking.load();
  out.paused = tracking_paused.load();
  return out;
}
